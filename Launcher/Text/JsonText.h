// Qarno::JsonText - one JSON text parsed for the server-information
// answers, and the two text readers over it.
//
// The text is parsed in place over a private copy (RapidJSON, iterative,
// no exceptions, numbers kept as their text), while the source stays as it
// came: every string member can then be had unescaped (the reader's text)
// and as written (the source between its quotes), which is what
// DecodeUnicodeEscapes reads. When one object holds a label twice, the
// first member wins. Texts are UTF-8 throughout: raw UTF-8 stays UTF-8.
// Cost: the source twice in memory plus the reader's node pool (4 KiB
// chunks); a text of any depth parses without recursion. One thread at a
// time.
#pragma once

// The reader's iterators derive from std::iterator (deprecated in C++17).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "rapidjson/document.h"
#pragma GCC diagnostic pop

#include "Common/Buffer.h"
#include "Common/Engine.h"
#include "Common/String.h"

namespace Qarno {

class JsonText {
 public:
  typedef rapidjson::Value Value;

  JsonText() : mPool(_POOL_CHUNK), mDocument(&mPool) {}
  // Parses n bytes (no terminator needed); false, with the reader's error
  // code and offset kept, when they are not one JSON text.
  bool Parse(const void* bytes, _dword n);
  // The root value; null when nothing was parsed.
  const Value* GetRoot() const { return mParsed ? &mDocument : _null; }
  // The member `label` of `object` (the first of several); null when
  // `object` is null or no object or has none.
  static const Value* FindMember(const Value* object, StringPtr label);
  // The source bytes of a string (or number) value as written: between
  // its quotes, escapes untouched.
  bool GetSourceText(const Value& value, const char*& text, _dword& length) const;
  int GetErrorCode() const { return (int) mDocument.GetParseError(); }
  _dword GetErrorOffset() const { return (_dword) mDocument.GetErrorOffset(); }

 private:
  // The reader's node pool grows in chunks of this size (its default, 64
  // KiB, is much more than one server-list object needs).
  static const size_t _POOL_CHUNK = 4096;

  Buffer mSource;
  Buffer mWork;
  rapidjson::MemoryPoolAllocator<> mPool;
  rapidjson::Document mDocument;
  bool mParsed = false;

  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;
};

// The text of member `label` of `object`: empty when there is none or it
// is no string or number; with `decode` the text as written through
// DecodeUnicodeEscapes, else the reader's unescaped text. At most 1023
// characters.
String GetJsonText(const JsonText& json, const JsonText::Value* object, StringPtr label, bool decode);

// n bytes of text (-1: up to a zero byte): "\uXXXX" gives that UTF-16 unit,
// a backslash and any other character give nothing, the rest is UTF-8.
String DecodeUnicodeEscapes(const char* text, int n = -1);

}  // namespace Qarno
