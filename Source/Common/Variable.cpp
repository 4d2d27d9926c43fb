// Deep copies go through a temporary: operator= first copies the source
// into a fresh tree and only then frees its own, so assigning a variable to
// itself or to one of its own descendants reads nothing already freed.
// Child blocks come from new (std::nothrow); a child that cannot be made is
// left out rather than ending the process.
#include "Common/Variable.h"

#include <new>

#include "Common/Assert.h"
#include "Common/Memory.h"
#include "Common/StringFormatter.h"

namespace Qarno {

// Built with kind 0, so a failed lookup shows both by address (IsNull) and by type, which is what
// AddMember tests.
Variable Variable::sNull;
Variable Variable::sNone(StringPtr(), Variable::_TYPE_NONE);

namespace {
const _dword _MAX_PATH_ELEMENT = 1023;

// Splits the first element off a path into `element` (at most 1023
// characters); answers the rest, or null when the element is too long.
const wchar_t* SplitFirst(const wchar_t* path, wchar_t* element) {
  _dword i = 0;
  for (;; i++) {
    wchar_t ch = path[i];
    if (ch == 0) break;
    if (ch == L'.') {
      element[i] = 0;
      return path + i + 1;
    }
    // A bracket or '#' ends an element only after its first character and stays in the rest, while
    // a dot is skipped. "list[3].name" therefore splits into "list", "[3]" and "name" over three
    // calls.
    if (i > 0 && (ch == L'[' || ch == L'#')) break;
    // Tested before the store, which keeps element[1023] free for the terminator; an element of
    // exactly 1023 characters still fits.
    if (i >= _MAX_PATH_ELEMENT) return _null;
    element[i] = ch;
  }
  element[i] = 0;
  return path + i;
}

// Signed 64-bit truncation toward zero that stays defined out of range.
long long Truncate(double v) {
  // NaN fails both comparisons and ends here too. The low 32 bits of this value are 0, so the
  // getters that narrow to _dword answer 0 for it.
  if (!(v > -9.2e18 && v < 9.2e18)) return (long long) 0x8000000000000000ULL;
  return (long long) v;
}
}  // namespace

Variable::Variable()
    : mType(0), mKeyNumber(0), mKeyIsNumber(0), mTemplate(_null), mCount(_null) {
  mValue.mUInt64 = 0;
}

Variable::Variable(StringPtr name, _dword type)
    : mName(name.GetData()), mType(type), mKeyNumber(0), mKeyIsNumber(0), mTemplate(_null),
      mCount(_null) {
  mValue.mUInt64 = 0;
  BuildParts();
}

// The default constructor runs first because operator= calls Clear, which deletes whatever the
// pointers hold.
Variable::Variable(const Variable& other) : Variable() { *this = other; }

Variable::~Variable() { Clear(); }

// An array of structures (0x180) gets both parts, an array of 32-bit integers (0x106) only the
// count. Neither part has the array bit, so building them does not recurse. Either pointer stays
// null when its allocation fails.
void Variable::BuildParts() {
  if (!IsArray()) return;
  mCount = new (std::nothrow) Variable(L"#", _TYPE_UINT32);
  if ((mType & 0xFF) == _TYPE_STRUCTURE)
    mTemplate = new (std::nothrow) Variable(StringPtr(), _TYPE_STRUCTURE);
}

void Variable::FreeText() {
  if (mType == _TYPE_STRING || (mType & 0xFF) == _TYPE_STRING) {
    delete[] mValue.mText;
    mValue.mText = _null;
  } else if ((mType & 0xFF) == _TYPE_ANSISTRING) {
    delete[] mValue.mAnsi.mBytes;
    mValue.mAnsi.mBytes = _null;
    mValue.mAnsi.mLength = 0;
  }
}

void Variable::Clear() {
  // Has to run while mType still holds the old kind, since the kind decides which pointer in the
  // union is owned.
  FreeText();
  delete mCount;
  mCount = _null;
  delete mTemplate;
  mTemplate = _null;
  for (_dword i = 0; i < mChildren.Length(); i++) delete mChildren[i];
  // Emptied from the end: the array keeps its block.
  while (mChildren.Length() > 0) mChildren.RemoveAt(mChildren.Length() - 1);
  mName.Assign(StringPtr(), 0);
  mType = 0;
  mValue.mUInt64 = 0;
  mKeyNumber = 0;
  mKeyIsNumber = 0;
}

void Variable::Reset(StringPtr name, _dword type) {
  Clear();
  mName.Assign(name, (_dword) -1);
  mType = type;
  BuildParts();
}

// Fills a variable that owns nothing yet: the part pointers are overwritten without being freed
// and children are appended to those present. Callers pass a freshly constructed variable.
void Variable::CopyFrom(const Variable& other) {
  mName = other.mName;
  mType = other.mType;
  mValue = other.mValue;
  mKeyNumber = other.mKeyNumber;
  mKeyIsNumber = other.mKeyIsNumber;
  _dword kind = mType & 0xFF;
  if (kind == _TYPE_STRING) {
    // The union copy above left the source's own pointer here. SetString deletes the current text
    // first, so without this line it would free the source's text.
    mValue.mText = _null;
    SetString(StringPtr(other.mValue.mText));
  } else if (kind == _TYPE_ANSISTRING) {
    mValue.mAnsi.mBytes = _null;
    mValue.mAnsi.mLength = 0;
    SetAnsiString(other.mValue.mAnsi.mBytes, other.mValue.mAnsi.mLength);
  }
  if (other.mCount != _null) {
    mCount = new (std::nothrow) Variable();
    if (mCount != _null) mCount->CopyFrom(*other.mCount);
  }
  if (other.mTemplate != _null) {
    mTemplate = new (std::nothrow) Variable();
    if (mTemplate != _null) mTemplate->CopyFrom(*other.mTemplate);
  }
  for (_dword i = 0; i < other.mChildren.Length(); i++) {
    Variable* child = new (std::nothrow) Variable();
    if (child == _null) break;
    child->CopyFrom(*other.mChildren[i]);
    mChildren.Append(child);
  }
}

// Moves ownership without copying any block, so this variable must be empty beforehand. Type 0 and
// null pointers in the source then keep its destructor from freeing what was handed over.
void Variable::TakeFrom(Variable& other) {
  mName = other.mName;
  mType = other.mType;
  mValue = other.mValue;
  mKeyNumber = other.mKeyNumber;
  mKeyIsNumber = other.mKeyIsNumber;
  mCount = other.mCount;
  mTemplate = other.mTemplate;
  for (_dword i = 0; i < other.mChildren.Length(); i++) mChildren.Append(other.mChildren[i]);
  // The source keeps nothing to free.
  while (other.mChildren.Length() > 0) other.mChildren.RemoveAt(other.mChildren.Length() - 1);
  other.mType = 0;
  other.mValue.mUInt64 = 0;
  other.mCount = _null;
  other.mTemplate = _null;
}

// Name and key number are copied along with the value, so an array element assigned from a
// variable "a" is called "a" afterwards until SetName restores its index name.
Variable& Variable::operator=(const Variable& other) {
  if (&other == this) return *this;
  Variable copy;
  copy.CopyFrom(other);
  Clear();
  TakeFrom(copy);
  return *this;
}

// The old text is freed before the new one is read, so `text` must not point into it. When the
// allocation fails the variable is left empty rather than keeping its old text.
void Variable::SetString(StringPtr text) {
  if ((mType & 0xFF) != _TYPE_STRING) return;
  delete[] mValue.mText;
  mValue.mText = _null;
  _dword length = text.Length();
  if (length == 0) return;
  wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
  if (copy == _null) return;
  // The size is in bytes and includes the terminator: "ab" copies 2 * 3 = 6.
  Memory::MemCopy(copy, text.GetData(), 2 * (length + 1));
  mValue.mText = copy;
}

// Pointer and length change together: a null pointer always goes with length 0, also after empty
// input or a failed allocation.
void Variable::SetAnsiString(const void* bytes, _dword length) {
  if ((mType & 0xFF) != _TYPE_ANSISTRING) return;
  delete[] mValue.mAnsi.mBytes;
  mValue.mAnsi.mBytes = _null;
  mValue.mAnsi.mLength = 0;
  if (length == 0 || bytes == _null) return;
  _byte* copy = new (std::nothrow) _byte[length];
  if (copy == _null) return;
  Memory::MemCopy(copy, bytes, length);
  mValue.mAnsi.mBytes = copy;
  mValue.mAnsi.mLength = length;
}

StringPtr Variable::GetString() const {
  if ((mType & 0xFF) != _TYPE_STRING) return StringPtr();
  return StringPtr(mValue.mText);
}

int Variable::GetInt() const {
  _dword kind = mType & 0xFF;
  // The cast through _dword keeps the low 32 bits, because converting an out-of-range value
  // straight to int is undefined in C++. 3000000000.0 gives -1294967296.
  if (kind == _TYPE_FLOAT) return (int) (_dword) Truncate(mValue.mFloat);
  if (kind == _TYPE_DOUBLE) return (int) (_dword) Truncate(mValue.mDouble);
  if (mType == _TYPE_STRING || mType == _TYPE_OBJECT || mType == _TYPE_STRUCTURE) return 0;
  return mValue.mInt32;
}

double Variable::GetDouble() const {
  _dword kind = mType & 0xFF;
  if (kind == _TYPE_FLOAT) return mValue.mFloat;
  if (kind == _TYPE_DOUBLE) return mValue.mDouble;
  if (mType == _TYPE_STRING || mType == _TYPE_OBJECT || mType == _TYPE_STRUCTURE) return 0;
  return mValue.mInt32;
}

long long Variable::GetInt64() const {
  _dword kind = mType & 0xFF;
  if (kind == _TYPE_FLOAT) return (int) (_dword) Truncate(mValue.mFloat);
  if (kind == _TYPE_DOUBLE) return (int) (_dword) Truncate(mValue.mDouble);
  if (mType == _TYPE_STRING || mType == _TYPE_OBJECT || mType == _TYPE_STRUCTURE) return 0;
  return mValue.mInt64;
}

// A float or double is cut to its low 32 bits and widened without sign, so -1.0 gives 4294967295,
// where GetInt64 widens with sign and gives -1.
_qword Variable::GetUInt64() const {
  _dword kind = mType & 0xFF;
  if (kind == _TYPE_FLOAT) return (_dword) Truncate(mValue.mFloat);
  if (kind == _TYPE_DOUBLE) return (_dword) Truncate(mValue.mDouble);
  if (mType == _TYPE_STRING || mType == _TYPE_OBJECT || mType == _TYPE_STRUCTURE) return 0;
  return mValue.mUInt64;
}

Variable& Variable::GetElement(int index) {
  if (index < 0 || (_dword) index >= mChildren.Length()) return sNull;
  return *mChildren[(_dword) index];
}

const Variable& Variable::GetElement(int index) const {
  if (index < 0 || (_dword) index >= mChildren.Length()) return sNull;
  return *mChildren[(_dword) index];
}

// Answers the first match in the order of insertion; AddMember looks here before it appends, to
// avoid a second member of the same name.
Variable* Variable::FindChild(StringPtr name) const {
  for (_dword i = 0; i < mChildren.Length(); i++)
    if (StringPtr(mChildren[i]->mName) == name) return mChildren[i];
  return _null;
}

Variable& Variable::FindByPath(StringPtr path) {
  // Ends the recursion once the path is used up, and lets AddMember name this variable by an empty
  // parent path.
  if (path[0] == 0) return *this;
  wchar_t element[_MAX_PATH_ELEMENT + 1];
  const wchar_t* rest = SplitFirst(path.GetData(), element);
  if (rest == _null) return sNull;

  if (IsArray() && path[0] == L'[') {
    _dword n = 0;
    for (const wchar_t* p = path.GetData() + 1; *p >= L'0' && *p <= L'9'; p++) {
      // Stops before the multiplication can overflow: n is at most 100000000 here, so the next
      // value is at most 1000000009. A long run of digits cannot wrap round to a small valid
      // index.
      if (n > 100000000) break;
      n = n * 10 + (*p - L'0');
    }
    if (n < mChildren.Length()) return mChildren[n]->FindByPath(rest);
  } else {
    Variable* child = FindChild(element);
    if (child != _null) return child->FindByPath(rest);
  }
  // Reached when no child matched. On an array of structures, "list.name" without an index answers
  // the template's member, not that of an element.
  if (mTemplate != _null && mTemplate->mChildren.Length() > 0) {
    Variable* member = mTemplate->FindChild(element);
    if (member != _null) return member->FindByPath(rest);
  }
  if (mCount != _null && StringPtr(mCount->mName) == StringPtr(element)) return *mCount;
  return sNull;
}

Variable& Variable::AddMember(StringPtr path, _dword type) {
  _dword length = path.Length();
  // Limiting the whole path also keeps each of its elements within the buffer of SplitFirst.
  if (length > _MAX_PATH_ELEMENT) return sNull;
  // The last dot separates parent and name: "a.b.c" gives parent "a.b" and name "c"; without a dot
  // the parent is this variable.
  int dot = path.FindLastChar(L'.');
  String parentPath, name;
  if (dot < 0) {
    name = String(path.GetData());
  } else {
    parentPath.Assign(path, (_dword) dot);
    name = String(path.GetData() + dot + 1);
  }

  Variable* parent = &FindByPath(parentPath);
  if (parent->mType == 0 && parentPath.Length() > 0) {
    // Each call works on a shorter path, so the recursion ends. The parent is looked up again
    // afterwards because creating it may have failed.
    AddMember(parentPath, _TYPE_STRUCTURE);
    parent = &FindByPath(parentPath);
    if (parent->mType == 0) return sNull;
  }
  // Catches a call on sNull itself, where the empty parent path leads back to the shared variable
  // that must not be written.
  if (parent->IsNull()) return sNull;

  Variable* target = parent;
  if (parent->IsArray()) {
    if (parent->mTemplate == _null) {
      AssertFailed(L"subvar.mTemplate != _null", L"Source/Common/Variable", 416);
      return sNull;
    }
    // New members of an array go into its template, so that elements added later copy them.
    target = parent->mTemplate;
  }
  if (!target->IsStructure()) return sNull;

  Variable* existing = target->FindChild(name);
  // An existing member is answered as it is; `type` is not compared with its type.
  if (existing != _null) return *existing;

  Variable* member = new (std::nothrow) Variable(name, type);
  if (member == _null) return sNull;
  target->mChildren.Append(member);
  if (parent->IsArray()) {
    // Elements made before this call get the member too. One may already have it, since
    // "list[0].hp" adds to that element alone. The reference returned below is the template's
    // member.
    for (_dword i = 0; i < parent->mChildren.Length(); i++) {
      Variable* element = parent->mChildren[i];
      if (element->FindChild(name) != _null) continue;
      Variable* copy = new (std::nothrow) Variable(name, type);
      if (copy != _null) element->mChildren.Append(copy);
    }
  }
  return *member;
}

void Variable::AddElements(_dword n) {
  // 0xFFFFFFFF is -1 as a _dword, so a count of -1 adds nothing instead of looping four billion
  // times.
  if (n == 0 || n == 0xFFFFFFFF || !IsArray()) return;
  for (_dword i = 0; i < n; i++) {
    wchar_t name[16];
    // The name comes from the current length, which keeps it equal to the index: after three
    // elements the next is "[3]".
    StringFormatter::FormatBuffer(name, 16, L"[%d]", (int) mChildren.Length());
    Variable* element;
    if (mTemplate == _null) {
      element = new (std::nothrow) Variable(name, mType & 0xFF);
    } else {
      element = new (std::nothrow) Variable();
      if (element != _null) {
        element->CopyFrom(*mTemplate);
        // Comes after CopyFrom, which also overwrites the name with the template's.
        element->SetName(name);
      }
    }
    if (element == _null) return;
    mChildren.Append(element);
    // Updated in every round, so the count is right even when a failed allocation ends the loop
    // early. A count member of another type is left alone.
    if (mCount != _null && (mCount->mType == _TYPE_INT32 || mCount->mType == _TYPE_UINT32))
      mCount->mValue.mUInt32 = mChildren.Length();
  }
}

}  // namespace Qarno
