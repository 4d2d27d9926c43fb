/*
 * Formats, parses, splits and rewrites wide text without keeping state between calls. The
 * printf-style entry points all end in FormatStringV, which adjusts the format, prints into a
 * bounded buffer and terminates it; FormatString lends it a stack buffer and returns an owned
 * copy. The path operations that fill a caller's buffer first make a lower-cased copy with
 * CopyLower and stop there if it does not fit. CombinePath and NormalizeLowerPath then hand that
 * copy to ResolvePathKey, which edits it in place. The result may start inside the buffer, so
 * callers must use the returned pointer and not the buffer's start.
 */
#include "Common/StringFormatter.h"

#include <stdlib.h>
#include <wchar.h>

#include "Common/Assert.h"

namespace Qarno {

namespace {
const wchar_t* const sSourceFile = L"Source/Common/StringFormatter";
}

String StringFormatter::FormatString(const wchar_t* format, ...) {
  if (format == _null) {
    AssertFailed(L"format != _null", sSourceFile, 19);
    return String();
  }
  wchar_t buffer[_FORMAT_BUFFER_LENGTH];
  va_list arguments;
  va_start(arguments, format);
  StringPtr text = FormatStringV(buffer, _FORMAT_BUFFER_LENGTH, format, arguments);
  va_end(arguments);
  // text points into the stack buffer, so the owned string has to be made before this function
  // returns.
  return String(text.GetData());
}

namespace {

// Copies `format` with every bare "%p" turned into "%08X" when it holds one
// and fits `room`; else answers `format` itself.
const wchar_t* RewritePointerFormat(const wchar_t* format, wchar_t* out, _dword room) {
  // "%08X" takes one 32-bit argument. With wider pointers it would read only part of one and
  // misplace the arguments after it.
  static_assert(sizeof(void*) == sizeof(_dword), "pointers are one 32-bit word here");
  bool found = false;
  for (const wchar_t* c = format; *c != 0; c++) {
    if (*c != L'%') continue;
    // Steps over both characters of "%%", so that "%%p" stays a literal percent sign followed by
    // p.
    if (c[1] == L'%') { c++; continue; }
    if (c[1] == L'p') { found = true; break; }
  }
  if (!found) return format;
  _dword n = 0;
  for (const wchar_t* c = format; *c != 0; c++) {
    // One round writes at most four characters. With a room of 1024, n is at most 1018 here, which
    // leaves space for them and the terminator. A longer format is used unchanged, and its "%p"
    // then prints in the library's own form.
    if (n + 5 >= room) return format;
    if (c[0] == L'%' && c[1] == L'%') {
      out[n++] = *c++;
      out[n++] = *c;
    } else if (c[0] == L'%' && c[1] == L'p') {
      const wchar_t* word = L"%08X";
      for (int i = 0; i < 4; i++) out[n++] = word[i];
      c++;
    } else {
      out[n++] = *c;
    }
  }
  out[n] = 0;
  return out;
}

}  // namespace

StringPtr StringFormatter::FormatStringV(wchar_t* buffer, _dword length, const wchar_t* format,
                                         va_list arguments) {
  if (buffer == _null || length == 0 || format == _null || arguments == _null) {
    AssertFailed(L"buffer != _null && length != 0 && format != _null && arguments != _null", sSourceFile, 104);
    if (buffer != _null && length != 0) buffer[0] = 0;
    return StringPtr(buffer);
  }
  // The C99 formatter: cuts at length - 1 and terminates; "%s" is narrow.
  // Its "%p" prints lower-case digits: the engine's pointers are always
  // eight upper-case hex digits, so "%p" becomes "%08X" (one 32-bit word).
  wchar_t rewritten[1024];
  const wchar_t* effective = RewritePointerFormat(format, rewritten, 1024);
  // A negative result means the formatter failed; the caller then gets an empty text instead of a
  // partial one.
  if (__mingw_vsnwprintf(buffer, length, effective, arguments) < 0) buffer[0] = 0;
  buffer[length - 1] = 0;
  return StringPtr(buffer);
}

StringPtr StringFormatter::FormatBuffer(wchar_t* buffer, _dword length, const wchar_t* format,
                                        ...) {
  if (buffer == _null || length == 0 || format == _null) {
    AssertFailed(L"buffer != _null && length != 0 && format != _null", sSourceFile, 53);
    if (buffer != _null && length != 0) buffer[0] = 0;
    return StringPtr(buffer);
  }
  va_list arguments;
  va_start(arguments, format);
  StringPtr text = FormatStringV(buffer, length, format, arguments);
  va_end(arguments);
  return text;
}

String StringFormatter::FormatHex(_dword value) { return FormatString(L"%.8x", value); }

_dword StringFormatter::ParseHex(StringPtr text) {
  // Base 16 also accepts a leading "0x". A value too large for the conversion comes back as
  // 0xFFFFFFFF.
  return (_dword) wcstoul(text.GetData(), _null, 16);
}

_dword StringFormatter::ParseDecimal(StringPtr text) {
  // The fixed base keeps leading zeros from meaning octal: "010" reads as ten.
  return (_dword) wcstoul(text.GetData(), _null, 10);
}

namespace {

// Index of the last (or first) separator: '\', else '/', else ':'.
int FindSeparator(StringPtr path, bool fromEnd) {
  const wchar_t kinds[] = {L'\\', L'/', L':'};
  // The kind decides before the position does. In "a\b/c" the search from the end answers 1, the
  // backslash, although the slash stands further right.
  for (wchar_t kind : kinds) {
    int index = fromEnd ? path.FindLastChar(kind) : path.FindChar(kind);
    if (index >= 0) return index;
  }
  return -1;
}

// Copies `parts` into the destination, lower-cased; false (destination
// emptied) when they do not fit.
bool CopyLower(wchar_t* destination, _dword size, const StringPtr* parts, _dword count) {
  if (destination == _null || size == 0) return false;
  _dword total = 0;
  for (_dword i = 0; i < count; i++) total += parts[i].Length();
  // Equality is refused as well, because the terminator needs a place: three characters need a
  // size of 4.
  if (total >= size) {
    destination[0] = 0;
    return false;
  }
  // Gives the appends below an empty text to start from. It also means that no part may lie in the
  // destination, as it would be wiped before being copied.
  destination[0] = 0;
  for (_dword i = 0; i < count; i++) String::AppendWide(destination, parts[i].GetData(), (_dword) -1);
  String::LowercaseWide(destination);
  return true;
}

// Resolves a lower-case text into the engine path key in place.
wchar_t* ResolvePathKey(wchar_t* text) {
  const wchar_t _HTTP[] = L"http://";
  if (StringPtr(text).StartsWith(_HTTP)) {
    wchar_t* rest = text + 7;
    for (wchar_t* p = rest; *p != 0; p++)
      if (*p == L'\\' || *p == L'/' || *p == L':') *p = L'#';
    return rest;
  }
  for (wchar_t* p = text; *p != 0; p++)
    if (*p == L'/') *p = L'\\';
  // A text that begins with a dot keeps its dot segments; only its slashes have been turned.
  if (text[0] == L'.') return text;

  // Removals are marked with '?' during the walk and dropped afterwards.
  bool marked = false;
  for (int i = 0; text[i] != 0; i++) {
    if (text[i] != L'\\') continue;
    // Tested before the single dot, which would also match here and remove just one of the two. In
    // "a\b\..\c" this marks "..\", then the backslash before it and "b", leaving "a\c". Marking
    // instead of deleting keeps the indices valid while the walk goes on.
    if (i >= 2 && text[i - 1] == L'.' && text[i - 2] == L'.') {
      // "..\": drop it together with the segment before it and that
      // segment's separator; earlier removals are skipped over.
      for (int k = i - 2; k <= i; k++) text[k] = L'?';
      int k = i - 3;
      while (k >= 0 && text[k] == L'?') k--;
      if (k >= 0 && text[k] == L'\\') text[k--] = L'?';
      while (k >= 0 && text[k] != L'\\') text[k--] = L'?';
      marked = true;
    } else if (i >= 1 && text[i - 1] == L'.') {
      text[i - 1] = L'?';
      text[i] = L'?';
      marked = true;
    }
  }
  if (marked) {
    // Closes the gaps in place; the write position cannot overtake the read position.
    wchar_t* w = text;
    for (const wchar_t* r = text; *r != 0; r++)
      if (*r != L'?') *w++ = *r;
    *w = 0;
  }
  return text;
}

}  // namespace

void StringFormatter::SplitString(StringPtr text, Array<String>& pieces, StringPtr dividers,
                                  StringPtr trim) {
  if (dividers[0] == 0) {
    AssertFailed(L"division != L\"\"", sSourceFile, 473);
    return;
  }
  const wchar_t* t = text.GetData();
  // Index where the current piece starts, or -1 when no character has been seen since the last
  // divider.
  int open = -1;
  for (int i = 0; t[i] != 0; i++) {
    if (dividers.FindChar(t[i]) < 0) {
      if (open < 0) open = i;
      continue;
    }
    // A divider closes a piece even if nothing was collected, so neighbouring dividers give empty
    // pieces.
    String piece;
    if (open >= 0) {
      piece.Assign(StringPtr(t + open), (_dword) (i - open));
      piece.Trim(trim);
    }
    pieces.Append(piece);
    open = -1;
  }
  if (open >= 0) {
    String piece(t + open);
    piece.Trim(trim);
    // Unlike the pieces before it, a last piece that trims to nothing is left out: "a, " trimmed
    // of blanks gives only "a".
    if (piece.Length() > 0) pieces.Append(piece);
  } else {
    pieces.Append(String());
  }
}

void StringFormatter::ParseCommandLine(StringPtr text, Array<String>& arguments) {
  String current;
  bool quoted = false;
  for (const wchar_t* p = text.GetData(); *p != 0; p++) {
    if (*p == L'"') {
      // A quote does not end the argument, so a" b"c is the single argument "a bc". An unclosed
      // quote runs to the end of the text, and an empty pair adds no argument.
      quoted = !quoted;
    } else if (!quoted && (*p == L' ' || *p == L'\t')) {
      if (current.Length() > 0) arguments.Append(current);
      current.Assign(StringPtr(), 0);
    } else {
      current.InsertChar(current.Length(), *p);
    }
  }
  if (current.Length() > 0) arguments.Append(current);
}

String StringFormatter::GetFileName(StringPtr path, bool keepExtension, bool keepFolder) {
  int start = 0;
  // Without a separator the index is -1, so the name starts at 0.
  if (!keepFolder) start = FindSeparator(path, true) + 1;
  int end = (int) path.Length();
  if (!keepExtension) {
    int dot = path.FindLastChar(L'.');
    // A dot before the name belongs to a folder: in "a.b\c" the dot at 1 lies before start 4, and
    // "c" stays whole.
    if (dot >= start) end = dot;
  }
  return String(path.GetData() + start, (_dword) (end - start));
}

String StringFormatter::GetPathName(StringPtr path, bool fromEnd) {
  int separator = FindSeparator(path, fromEnd);
  // The separator itself is left out: "c:\a\b" gives "c:\a" from the end and "c:" from the front.
  if (separator < 0) return String();
  return String(path.GetData(), (_dword) separator);
}

String StringFormatter::RemoveExtension(StringPtr path) {
  int dot = path.FindLastChar(L'.');
  if (dot < 0) return String(path.GetData());
  return String(path.GetData(), (_dword) dot);
}

String StringFormatter::GetExtension(StringPtr path) {
  int dot = path.FindLastChar(L'.');
  if (dot < 0) return String();
  return String(path.GetData() + dot + 1);
}

bool StringFormatter::IsFullPath(StringPtr path) {
  // Testing the first character first keeps an empty text from being read past its terminator.
  if (path[0] == 0 || path[1] == 0) return false;
  if (path[0] == L'\\' && path[1] == L'\\') return true;
  wchar_t first = path[0];
  return ((first >= L'a' && first <= L'z') || (first >= L'A' && first <= L'Z')) && path[1] == L':';
}

StringPtr StringFormatter::NormalizePath(wchar_t* destination, _dword size, StringPtr path) {
  if (!CopyLower(destination, size, &path, 1)) return StringPtr(destination);
  _dword length = 0;
  for (wchar_t* p = destination; *p != 0; p++, length++)
    if (*p == L'/') *p = L'\\';
  while (length > 0 && destination[length - 1] == L'\\') destination[--length] = 0;
  if (destination[0] == L'.' && destination[1] == L'\\') return StringPtr(destination + 2);
  return StringPtr(destination);
}

StringPtr StringFormatter::CombinePath(wchar_t* destination, _dword size, StringPtr folder,
                                       StringPtr name) {
  // Joining happens before the dots are resolved, so a name can climb out of its folder: "Data"
  // and "..\Maps/A" give "maps\a".
  bool join = !IsFullPath(name) && folder[0] != 0 && !(folder[0] == L'.' && folder[1] == 0);
  const StringPtr parts[] = {folder, StringPtr(L"\\"), name};
  bool copied = join ? CopyLower(destination, size, parts, 3)
                     : CopyLower(destination, size, &name, 1);
  if (!copied) return StringPtr(destination);
  return StringPtr(ResolvePathKey(destination));
}

StringPtr StringFormatter::NormalizeLowerPath(wchar_t* destination, _dword size, StringPtr path) {
  if (!CopyLower(destination, size, &path, 1)) return StringPtr(destination);
  return StringPtr(ResolvePathKey(destination));
}

}  // namespace Qarno
