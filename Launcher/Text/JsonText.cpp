#include "Launcher/Text/JsonText.h"

#include <string.h>

#include "Common/StringEncoding.h"

namespace Qarno {

// Iterative: a hostile text nested a million deep cannot exhaust the stack.
static const unsigned _PARSE_FLAGS =
    rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
// Texts handed on are cut to this many characters (plus the terminator).
static const _dword _TEXT_ROOM = 1024;

bool JsonText::Parse(const void* bytes, _dword n) {
  mParsed = false;
  mDocument.SetNull();
  if (!mSource.Assign(bytes, n, true) && n != 0) return false;
  if (!mWork.Allocate(n + 1)) return false;
  ::memcpy(mWork.GetBuffer(), bytes, n);
  mWork.GetBuffer()[n] = 0;
  mDocument.ParseInsitu<_PARSE_FLAGS>((char*) mWork.GetBuffer());
  mParsed = !mDocument.HasParseError();
  return mParsed;
}

const JsonText::Value* JsonText::FindMember(const Value* object, StringPtr label) {
  if (object == _null || !object->IsObject()) return _null;
  char name[_TEXT_ROOM];
  StringEncoding::UTF16ToUTF8(name, sizeof(name), label.GetData());
  // Linear from the first member: of duplicates the first is found.
  Value::ConstMemberIterator it = object->FindMember(name);
  return it == object->MemberEnd() ? _null : &it->value;
}

bool JsonText::GetSourceText(const Value& value, const char*& text, _dword& length) const {
  if (!value.IsString() || mWork.GetBuffer() == _null) return false;
  const char* at = value.GetString();
  const char* work = (const char*) mWork.GetBuffer();
  // In-place parsing leaves every string where its source began.
  if (at < work || at >= work + mWork.GetSize()) return false;
  _dword offset = (_dword) (at - work);
  const char* source = (const char*) mSource.GetBuffer();
  _dword size = mSource.GetSize();
  if (offset == 0 || offset > size || source[offset - 1] != '"') {
    // A number: its text was never unescaped.
    text = at;
    length = value.GetStringLength();
    return true;
  }
  _dword end = offset;
  while (end < size && source[end] != '"') end += source[end] == '\\' ? 2 : 1;
  if (end > size) end = size;
  text = source + offset;
  length = end - offset;
  return true;
}

String GetJsonText(const JsonText& json, const JsonText::Value* object, StringPtr label, bool decode) {
  const JsonText::Value* member = JsonText::FindMember(object, label);
  if (member == _null || !member->IsString()) return String();
  if (decode) {
    const char* text = _null;
    _dword length = 0;
    if (!json.GetSourceText(*member, text, length)) return String();
    String decoded = DecodeUnicodeEscapes(text, (int) length);
    return decoded.Length() < _TEXT_ROOM ? decoded : decoded.SubString(0, _TEXT_ROOM - 1);
  }
  wchar_t wide[_TEXT_ROOM];
  StringEncoding::UTF8ToUTF16(wide, _TEXT_ROOM, member->GetString(), (int) member->GetStringLength());
  return String(wide);
}

static int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The unit of "\uXXXX" at text[i] (i at the backslash), or -1.
static int EscapedUnit(const char* text, _dword i, _dword n) {
  if (i + 6 > n || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (_dword k = 2; k < 6; ++k) {
    int digit = HexValue(text[i + k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

String DecodeUnicodeEscapes(const char* text, int n) {
  if (text == _null) return String();
  _dword length = n < 0 ? (_dword) ::strlen(text) : (_dword) n;
  // No byte gives more than one unit.
  wchar_t* wide = new wchar_t[length + 1];
  _dword count = 0;
  _dword i = 0;
  while (i < length) {
    if (text[i] == '\\') {
      int unit = EscapedUnit(text, i, length);
      if (unit >= 0) {
        wide[count++] = (wchar_t) unit;
        i += 6;
      } else {
        i += 2;  // a backslash and whatever follows give nothing
      }
      continue;
    }
    // A run of plain bytes, read as UTF-8.
    _dword run = i;
    while (run < length && text[run] != '\\') ++run;
    _dword produced = 0;
    StringEncoding::UTF8ToUTF16(wide + count, run - i + 1, text + i, (int) (run - i), &produced);
    count += produced;
    i = run;
  }
  String result(wide, count);
  delete[] wide;
  return result;
}

}  // namespace Qarno
