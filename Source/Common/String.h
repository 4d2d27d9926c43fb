// Qarno::String and Qarno::StringPtr - the engine's wide (UTF-16) text.
//
// StringPtr: one non-owning pointer to constant, zero-terminated text,
// passed by value wherever a function only reads a text. Built from null it
// holds the shared empty text, so it is never null. The read-only queries
// (find, compare, hashes) live here and so apply to any text, also from an
// offset inside a string.
//
// String: owns its characters (pointer, length, capacity in characters).
// Capacity 0 means the text is the shared empty text, which is never written
// nor freed; every default-constructed string and every string assigned an
// empty text points at it. Owned text lives on the process heap and grows to
// the exact size needed (no spare room); only assigning an empty text gives
// a buffer back. Copies always copy the characters.
//
// Costs: equality, comparison and the queries never allocate; assignment
// reuses an owned buffer that is large enough; insertion reallocates when it
// does not fit. A source text may lie inside the string it is written to
// (s += s, inserting a piece of itself): it is read before anything is moved
// or freed. A failed allocation leaves the string as it was.
//
// The exact flag: 1 compares 16-bit units exactly, 0 folds ASCII 'A'-'Z'
// only. Counts of -1 mean "up to the terminator" or "to the end".
#pragma once

#include "Common/Engine.h"

namespace Qarno {

class StringPtr {
 public:
  StringPtr() : mText(sEmptyText) {}
  StringPtr(const wchar_t* text) : mText(text != _null ? text : sEmptyText) {}

  const wchar_t* GetData() const { return mText; }
  wchar_t operator[](_dword index) const { return mText[index]; }

  // Characters before the terminator, by scanning.
  _dword Length() const;
  // Index of the first copy of `ch` (-1 when absent; `ch` 0 gives -1).
  int FindChar(wchar_t ch, _byte exact = 1) const;
  // Index of the last copy of `ch`, -1 when absent.
  int FindLastChar(wchar_t ch, _byte exact = 1) const;
  // Index of the first occurrence of `pattern`; -1 when absent or empty.
  int FindString(StringPtr pattern, _byte exact = 1) const;
  // The first character is `ch` (0 gives false).
  bool StartsWithChar(wchar_t ch, _byte exact = 1) const;
  // The text begins with a non-empty `prefix`.
  bool StartsWith(StringPtr prefix, _byte exact = 1) const;
  // Exact: -1, 0 or 1 by the first differing unit (a prefix sorts first);
  // not exact: the difference of the first differing folded units.
  int Compare(StringPtr other, _byte exact = 1) const;
  // Case-insensitive equality.
  bool Equals(StringPtr other) const { return Compare(other, 0) == 0; }
  bool operator==(StringPtr other) const { return Compare(other, 1) == 0; }
  bool operator!=(StringPtr other) const { return Compare(other, 1) != 0; }

  // The three case-insensitive hashes ('a'-'z' fold onto 'A'-'Z'). The
  // storage layer keeps them in its files: they never change.
  _dword Hash() const;
  _dword Hash31() const;
  _dword HashSum() const;

  // The shared empty text: a single 0 unit, read-only.
  static const wchar_t sEmptyText[1];

 private:
  const wchar_t* mText;
};

class String {
 public:
  String();
  String(const wchar_t* text);
  String(const wchar_t* text, _dword length);
  String(const String& other);
  ~String();

  // The core assignment: `n` characters of `text` (-1: up to its terminator).
  String& Assign(StringPtr text, _dword n);
  String& AssignText(const wchar_t* text) { return Assign(text, (_dword) -1); }
  String& operator=(const wchar_t* text) { return Assign(text, (_dword) -1); }
  String& operator=(const String& other);
  String& operator+=(const wchar_t* text) { return Insert(mLength, text, (_dword) -1); }
  String& operator+=(const String& other);

  const wchar_t* GetData() const { return mData; }
  // data + index, unchecked.
  const wchar_t* GetPtr(_dword index) const { return mData + index; }
  StringPtr GetAt(_dword index) const { return StringPtr(mData + index); }
  operator StringPtr() const { return StringPtr(mData); }
  _dword Length() const { return mLength; }
  _dword Capacity() const { return mCapacity; }
  _dword SizeInBytes() const { return 2 * (mLength + 1); }

  // `count` characters from `start` (-1 or past the end: to the end).
  String SubString(_dword start, _dword count) const;
  // The characters before the first ':', or the whole text.
  String LeftOfColon() const;

  // Editing in place; out-of-range indexes change nothing.
  String& Remove(_dword index, _dword count);
  String& Insert(_dword index, StringPtr text, _dword n);
  String& InsertChar(_dword index, wchar_t ch);
  String& TrimLeft(StringPtr set, _byte exact = 1);
  String& TrimRight(StringPtr set, _byte exact = 1);
  String& Trim(StringPtr set);
  String& TrimLeftChar(wchar_t ch, _byte exact = 1);
  String& TrimRightChar(wchar_t ch, _byte exact = 1);
  String& ReplaceChar(wchar_t from, wchar_t to, _byte exact = 1);
  String& ReplaceAll(StringPtr from, StringPtr to, _byte exact = 1);
  String& Lowercase();

  // Queries, as on StringPtr.
  int FindChar(wchar_t ch, _byte exact = 1) const { return StringPtr(mData).FindChar(ch, exact); }
  int FindLastChar(wchar_t ch, _byte exact = 1) const { return StringPtr(mData).FindLastChar(ch, exact); }
  int FindString(StringPtr pattern, _byte exact = 1) const { return StringPtr(mData).FindString(pattern, exact); }
  bool StartsWithChar(wchar_t ch, _byte exact = 1) const { return StringPtr(mData).StartsWithChar(ch, exact); }
  bool StartsWith(StringPtr prefix, _byte exact = 1) const { return StringPtr(mData).StartsWith(prefix, exact); }
  int Compare(StringPtr other, _byte exact = 1) const { return StringPtr(mData).Compare(other, exact); }
  bool Equals(StringPtr other) const { return StringPtr(mData).Compare(other, 0) == 0; }
  bool operator==(const String& other) const { return StringPtr(mData) == StringPtr(other.mData); }
  bool operator==(const wchar_t* text) const { return StringPtr(mData) == StringPtr(text); }
  bool operator!=(const String& other) const { return !(*this == other); }
  bool operator!=(const wchar_t* text) const { return !(*this == text); }
  _dword Hash() const { return StringPtr(mData).Hash(); }
  _dword Hash31() const { return StringPtr(mData).Hash31(); }
  _dword HashSum() const { return StringPtr(mData).HashSum(); }

  // Raw-text primitives on plain zero-terminated texts.
  // Characters or bytes before the terminator; null gives 0.
  static _dword LengthWide(const wchar_t* text);
  static _dword LengthAnsi(const char* text);
  // n = -1: up to and including the terminator; else at most n characters,
  // the rest of the n filled with 0, and a terminator at dst[n].
  static wchar_t* CopyWide(wchar_t* dst, const wchar_t* src, _dword n);
  static char* CopyAnsi(char* dst, const char* src, _dword n);
  // CopyWide to the end of `dst`.
  static wchar_t* AppendWide(wchar_t* dst, const wchar_t* src, _dword n);
  // As Compare, over bytes.
  static int CompareAnsi(const char* a, const char* b, _byte exact);
  // Lower-cases 'A'-'Z' in place; null gives the shared empty text.
  static StringPtr LowercaseWide(wchar_t* text);

 private:
  // True when `text` points into this string's own buffer.
  bool IsOwnText(const wchar_t* text) const;
  void FreeBuffer();

  wchar_t* mData;
  _dword mLength;
  _dword mCapacity;
};

String operator+(const String& left, const String& right);
String operator+(const String& left, const wchar_t* right);
String operator+(const wchar_t* left, const String& right);

}  // namespace Qarno
