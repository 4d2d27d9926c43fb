// Qarno::ManifestRecord - the in-memory resource manifest: version, data
// length, head text, the entries by resource code (insertion order kept,
// duplicates kept) and the distinct suffixes, with the text and binary
// readers and the text writer. Disk archives hold one to map code names to
// stored names and to give stored digests; the engine-wide manifest wraps
// another. Takes no lock (its owners hold the storage lock).
//
// Text form (one record a line, fields split by '|', CR LF line ends; the
// ANSI code page, or UTF-8 behind a byte-order mark when a name, suffix or
// the head holds a character the code page lacks):
//   head|$            the head text (only when not empty)
//   v<version>|#      the version (only when not 0; '*' read as '#')
//   <folder>|[]       the folder of the lines that follow ("*": the root)
//   <file>|<digest>|<size>[|<suffix>]           not in the data file
//   <file>|<digest>|#<offset>|<size>[|<suffix>] at <offset> in the data file
// (<file> of an entry given by a literal code is "<" and that code's text).
// Binary form (read only, little-endian): "ZOC1", u32 count, u32 version,
// then per entry u32 n, n UTF-16 units of name (0 ends the list), 16 bytes
// digest, u32 size, u32 offset (0xFFFFFFFF: none), u32 m, m units suffix.
// Names and suffixes longer than 1023 units are cut, and the reader skips
// the rest so it stays aligned. Both readers take outside bytes: a record
// cut short ends the read, keeping the entries before it.
#pragma once

#include "Common/Array.h"
#include "Common/Hash.h"
#include "Common/MD5.h"
#include "Common/String.h"

namespace Qarno {

class Buffer;
class TextReader;

class ManifestRecord {
 public:
  struct Entry {
    String mName;  // engine path key; empty for a literal code
    MD5Code mCode;
    _dword mSize = 0;
    _dword mOffset = 0xFFFFFFFF;
    MD5Code mDigest;
    String mSuffix;
  };
  typedef Hash<MD5Code, Entry> EntryTable;

  // Offset of an entry that is not in the data file.
  static constexpr _dword _NO_OFFSET = 0xFFFFFFFF;
  static constexpr _dword _MAX_BINARY_TEXT = 1023;

  ManifestRecord() {}
  ManifestRecord(const ManifestRecord&) = delete;
  ManifestRecord& operator=(const ManifestRecord&) = delete;

  // A reader whose bytes begin with "ZOC1" is read as binary.
  void ReadText(TextReader& reader);
  void ReadBinary(Buffer& reader);
  // Into the existing file `path` (not created), which then holds exactly
  // the text; false when it cannot be opened or a write fails.
  bool WriteText(StringPtr path) const;
  void Clear();

  // For "<" + hex digits the stored name of that code's entry, when there
  // is one with a name; otherwise the name itself.
  String ResolveName(StringPtr name) const;
  // The stored name and digest of the entry for the name's code (a literal
  // code or the resource code of the name); not found: the name, zero digest.
  String FindByName(StringPtr name, MD5Code& digest) const;

  // True when the bytes begin with the binary magic.
  static bool IsBinary(const void* bytes, _dword size);

  _dword mVersion = 0;
  _dword mDataLength = 0;
  String mHead;
  EntryTable mEntries;
  Array<String> mSuffixes;

 private:
  // Lists the entry's suffix when new (an empty one only when asked: the
  // text form lists it, the binary form does not) and inserts the entry.
  void Add(Entry& entry, bool listEmptySuffix);
};

}  // namespace Qarno
