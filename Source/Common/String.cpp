// Wide strings: the owned String, the StringPtr queries, the raw-text
// primitives and the three case-insensitive hashes.
//
// Design note on aliasing: every writer takes its source as a plain pointer,
// and that pointer may lie inside the string's own buffer. Reallocating
// writers therefore copy the source into the new buffer before the old one
// is freed; the in-place insert reads the part of the source that the moved
// tail has shifted from its new place; ReplaceAll copies a source of its own
// first, because each removal changes the text it would read.
#include "Common/String.h"

#include "Common/Memory.h"

namespace Qarno {

const wchar_t StringPtr::sEmptyText[1] = {0};

namespace {

const _dword _ALL = (_dword) -1;

inline wchar_t FoldLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? (wchar_t) (c + 32) : c; }
inline wchar_t FoldUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? (wchar_t) (c - 32) : c; }
inline unsigned char FoldLowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char) (c + 32) : c; }

inline bool SameChar(wchar_t a, wchar_t b, _byte exact) {
  return exact ? a == b : FoldLower(a) == FoldLower(b);
}

inline bool InSet(wchar_t c, StringPtr set, _byte exact) {
  for (const wchar_t* s = set.GetData(); *s != 0; ++s) {
    if (SameChar(c, *s, exact)) return true;
  }
  return false;
}

// Exact: -1, 0, 1 by the first differing unsigned unit; folded: the
// difference of the first differing folded units.
template <typename Unit, typename Fold>
int CompareUnits(const Unit* a, const Unit* b, _byte exact, Fold fold) {
  for (;; ++a, ++b) {
    Unit x = *a, y = *b;
    if (!exact) {
      x = fold(x);
      y = fold(y);
    }
    if (x != y) {
      if (exact) return x < y ? -1 : 1;
      return (int) x - (int) y;
    }
    if (x == 0) return 0;
  }
}

// Byte size of a buffer of `characters` units; absurd sizes come out as a
// size the heap refuses.
inline _dword BufferBytes(_dword characters) {
  return characters < 0x3FFFFFFF ? 2 * characters : 0x7FFFFFFF;
}

}  // namespace

// --- StringPtr ------------------------------------------------------------

_dword StringPtr::Length() const { return String::LengthWide(mText); }

int StringPtr::FindChar(wchar_t ch, _byte exact) const {
  if (ch == 0) return -1;
  for (const wchar_t* p = mText; *p != 0; ++p) {
    if (SameChar(*p, ch, exact)) return (int) (p - mText);
  }
  return -1;
}

int StringPtr::FindLastChar(wchar_t ch, _byte exact) const {
  int found = -1;
  if (ch == 0) return found;
  for (const wchar_t* p = mText; *p != 0; ++p) {
    if (SameChar(*p, ch, exact)) found = (int) (p - mText);
  }
  return found;
}

int StringPtr::FindString(StringPtr pattern, _byte exact) const {
  const wchar_t* pat = pattern.GetData();
  if (pat[0] == 0) return -1;
  for (const wchar_t* start = mText; *start != 0; ++start) {
    if (!SameChar(*start, pat[0], exact)) continue;
    const wchar_t* t = start + 1;
    const wchar_t* p = pat + 1;
    while (*p != 0 && *t != 0 && SameChar(*t, *p, exact)) ++t, ++p;
    if (*p == 0) return (int) (start - mText);
    if (*t == 0) return -1;
  }
  return -1;
}

bool StringPtr::StartsWithChar(wchar_t ch, _byte exact) const { return ch != 0 && SameChar(mText[0], ch, exact); }

bool StringPtr::StartsWith(StringPtr prefix, _byte exact) const {
  const wchar_t* p = prefix.GetData();
  if (p[0] == 0) return false;
  for (const wchar_t* t = mText; *p != 0; ++t, ++p) {
    if (*t == 0 || !SameChar(*t, *p, exact)) return false;
  }
  return true;
}

int StringPtr::Compare(StringPtr other, _byte exact) const {
  return CompareUnits(mText, other.GetData(), exact, FoldLower);
}

_dword StringPtr::Hash() const {
  _dword s1 = 0x7FED7FEDu;
  _dword s2 = 0xEEEEEEEEu;
  for (const wchar_t* p = mText; *p != 0; ++p) {
    _dword c = FoldUpper(*p);
    s1 = (s1 + s2) ^ c;
    s2 = c + s1 + s2 + (s2 << 5) + 3;
  }
  return s1;
}

_dword StringPtr::Hash31() const {
  _dword h = 0;
  for (const wchar_t* p = mText; *p != 0; ++p) h = h * 31 + FoldUpper(*p);
  return h;
}

_dword StringPtr::HashSum() const {
  _dword sums[4] = {0, 0, 0, 0};
  _dword i = 0;
  for (const wchar_t* p = mText; *p != 0; ++p, ++i) sums[i % 4] += FoldUpper(*p) & 0xFF;
  return sums[0] | (sums[1] << 8) | (sums[2] << 16) | (sums[3] << 24);
}

// --- String: construction and assignment ----------------------------------

String::String() : mData(const_cast<wchar_t*>(StringPtr::sEmptyText)), mLength(0), mCapacity(0) {}

String::String(const wchar_t* text) : String() { Assign(text, _ALL); }

String::String(const wchar_t* text, _dword length) : String() { Assign(text, length); }

String::String(const String& other) : String() { Assign(other.mData, other.mLength); }

String::~String() { FreeBuffer(); }

void String::FreeBuffer() {
  if (mCapacity > 0) Memory::HeapFree(mData);
  mData = const_cast<wchar_t*>(StringPtr::sEmptyText);
  mCapacity = 0;
}

bool String::IsOwnText(const wchar_t* text) const {
  return mCapacity > 0 && text >= mData && text < mData + mCapacity;
}

String& String::Assign(StringPtr text, _dword n) {
  const wchar_t* source = text.GetData();
  if (n == _ALL) n = text.Length();
  // The shared empty text has no characters to copy, whatever n says.
  if (source == StringPtr::sEmptyText) n = 0;
  if (n == 0) {
    FreeBuffer();
    mLength = 0;
    return *this;
  }
  if (mCapacity < n + 1) {
    wchar_t* buffer = static_cast<wchar_t*>(Memory::HeapAlloc(BufferBytes(n + 1)));
    if (buffer == _null) return *this;
    // Copy before freeing: the source may be our own old text.
    Memory::MemCopy(buffer, source, 2 * n);
    FreeBuffer();
    mData = buffer;
    mCapacity = n + 1;
  } else {
    Memory::MemCopy(mData, source, 2 * n);
  }
  mData[n] = 0;
  mLength = LengthWide(mData);
  return *this;
}

String& String::operator=(const String& other) {
  if (&other != this) Assign(other.mData, other.mLength);
  return *this;
}

String& String::operator+=(const String& other) { return Insert(mLength, other.mData, other.mLength); }

String operator+(const String& left, const String& right) {
  String result(left);
  return result += right;
}

String operator+(const String& left, const wchar_t* right) {
  String result(left);
  return result += right;
}

String operator+(const wchar_t* left, const String& right) {
  String result(left);
  return result += right;
}

// --- Access ----------------------------------------------------------------

String String::SubString(_dword start, _dword count) const {
  if (start >= mLength) return String();
  if (count > mLength - start) count = mLength - start;
  return String(mData + start, count);
}

String String::LeftOfColon() const {
  int colon = FindChar(L':', 1);
  return colon < 0 ? String(*this) : String(mData, (_dword) colon);
}

// --- Editing ---------------------------------------------------------------

String& String::Remove(_dword index, _dword count) {
  if (index >= mLength || count == 0) return *this;
  if (count > mLength - index) count = mLength - index;
  // The tail moves left with its terminator.
  Memory::MemCopy(mData + index, mData + index + count, 2 * (mLength - index - count + 1));
  mLength -= count;
  return *this;
}

String& String::Insert(_dword index, StringPtr text, _dword n) {
  if (index > mLength) return *this;
  const wchar_t* source = text.GetData();
  if (n == _ALL) n = text.Length();
  if (source == StringPtr::sEmptyText) n = 0;
  if (n == 0) return *this;
  _dword newLength = mLength + n;
  if (mCapacity >= newLength + 1) {
    // Where the source lies in our own buffer, the units at or after
    // `index` are read from their places after the tail has moved right.
    _dword own = IsOwnText(source) ? (_dword) (source - mData) : _ALL;
    Memory::MemCopy(mData + index + n, mData + index, 2 * (mLength - index + 1));
    if (own == _ALL) {
      Memory::MemCopy(mData + index, source, 2 * n);
    } else {
      for (_dword k = 0; k < n; ++k) {
        _dword from = own + k;
        mData[index + k] = mData[from >= index ? from + n : from];
      }
    }
  } else {
    wchar_t* buffer = static_cast<wchar_t*>(Memory::HeapAlloc(BufferBytes(newLength + 1)));
    if (buffer == _null) return *this;
    Memory::MemCopy(buffer, mData, 2 * index);
    Memory::MemCopy(buffer + index + n, mData + index, 2 * (mLength - index));
    // The source is read before the old buffer goes.
    Memory::MemCopy(buffer + index, source, 2 * n);
    FreeBuffer();
    mData = buffer;
    mCapacity = newLength + 1;
  }
  mLength = newLength;
  mData[mLength] = 0;
  return *this;
}

String& String::InsertChar(_dword index, wchar_t ch) {
  wchar_t text[2] = {ch, 0};
  return Insert(index, text, 1);
}

String& String::TrimLeft(StringPtr set, _byte exact) {
  _dword run = 0;
  while (run < mLength && InSet(mData[run], set, exact)) ++run;
  return Remove(0, run);
}

String& String::TrimRight(StringPtr set, _byte exact) {
  _dword run = 0;
  while (run < mLength && InSet(mData[mLength - 1 - run], set, exact)) ++run;
  return Remove(mLength - run, run);
}

String& String::Trim(StringPtr set) { return TrimLeft(set, 1).TrimRight(set, 1); }

String& String::TrimLeftChar(wchar_t ch, _byte exact) {
  wchar_t set[2] = {ch, 0};
  return TrimLeft(set, exact);
}

String& String::TrimRightChar(wchar_t ch, _byte exact) {
  wchar_t set[2] = {ch, 0};
  return TrimRight(set, exact);
}

String& String::ReplaceChar(wchar_t from, wchar_t to, _byte exact) {
  for (_dword i = 0; mData[i] != 0; ++i) {
    if (!SameChar(mData[i], from, exact)) continue;
    mData[i] = to;
    // A terminator written in the text ends it there.
    if (to == 0) {
      mLength = i;
      break;
    }
  }
  return *this;
}

String& String::ReplaceAll(StringPtr from, StringPtr to, _byte exact) {
  // Each removal changes our text: keep sources of our own apart first.
  if (IsOwnText(from.GetData()) || IsOwnText(to.GetData())) {
    String fromCopy(from.GetData()), toCopy(to.GetData());
    return ReplaceAll(fromCopy, toCopy, exact);
  }
  _dword a = from.Length(), b = to.Length();
  _dword p = 0;
  while (p <= mLength) {
    int i = StringPtr(mData + p).FindString(from, exact);
    if (i < 0) break;
    Remove(p + i, a);
    _dword before = mLength;
    Insert(p + i, to, b);
    // A failed allocation stops the walk rather than loop on the same place.
    if (b != 0 && mLength == before) break;
    p = p + i + b;
  }
  return *this;
}

String& String::Lowercase() {
  for (_dword i = 0; i < mLength; ++i) mData[i] = FoldLower(mData[i]);
  return *this;
}

// --- Raw-text primitives ---------------------------------------------------

_dword String::LengthWide(const wchar_t* text) {
  if (text == _null) return 0;
  const wchar_t* p = text;
  while (*p != 0) ++p;
  return (_dword) (p - text);
}

_dword String::LengthAnsi(const char* text) {
  if (text == _null) return 0;
  const char* p = text;
  while (*p != 0) ++p;
  return (_dword) (p - text);
}

namespace {
template <typename Unit>
Unit* CopyUnits(Unit* dst, const Unit* src, _dword n) {
  static const Unit sNone = 0;
  if (src == _null) src = &sNone;
  if (n == _ALL) {
    _dword i = 0;
    do dst[i] = src[i]; while (src[i++] != 0);
    return dst;
  }
  // Never read past the source's terminator; pad the rest of n with 0.
  _dword i = 0;
  for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
  for (; i <= n; ++i) dst[i] = 0;
  return dst;
}
}  // namespace

wchar_t* String::CopyWide(wchar_t* dst, const wchar_t* src, _dword n) { return CopyUnits(dst, src, n); }

char* String::CopyAnsi(char* dst, const char* src, _dword n) { return CopyUnits(dst, src, n); }

wchar_t* String::AppendWide(wchar_t* dst, const wchar_t* src, _dword n) {
  CopyUnits(dst + LengthWide(dst), src, n);
  return dst;
}

int String::CompareAnsi(const char* a, const char* b, _byte exact) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a != _null ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b != _null ? b : "");
  return CompareUnits(x, y, exact, FoldLowerByte);
}

StringPtr String::LowercaseWide(wchar_t* text) {
  if (text == _null) return StringPtr();
  for (wchar_t* p = text; *p != 0; ++p) *p = FoldLower(*p);
  return StringPtr(text);
}

}  // namespace Qarno
