// Qarno::ResourceManifest - the engine-wide resource manifest: one
// ManifestRecord with its version text, in the registry slot
// Engine::mResourceManifest (the constructor enters it there, the
// destructor clears it). The chunk archive and the resource downloader
// reach it through the slot. A name argument is looked up by its resource
// code with an empty folder. Takes no lock: used under the storage lock.
// Cost: the record's table (one node per entry).
#pragma once

#include "Common/MD5.h"
#include "Common/String.h"
#include "Storage/ManifestRecord.h"

namespace Qarno {

class TextReader;

// Called once per entry: (name, size, offset in the data file or
// 0xFFFFFFFF, digest, suffix, user word 1, user word 2).
typedef void (*ManifestEnumCallback)(const wchar_t* name, _dword size, _dword offset, const MD5Code* digest,
                                     const wchar_t* suffix, _dword user1, _dword user2);

class ResourceManifest {
 public:
  ResourceManifest();
  virtual ~ResourceManifest();
  ResourceManifest(const ResourceManifest&) = delete;
  ResourceManifest& operator=(const ResourceManifest&) = delete;

  // The manifest of the registry slot, or null.
  static ResourceManifest* GetInstance();

  virtual StringPtr GetVersionText() { return mVersionText; }
  // Leading 'v' characters are dropped.
  virtual void SetVersionText(StringPtr text);
  virtual StringPtr GetHead() { return mRecord.mHead; }
  virtual void SetHead(StringPtr text) { mRecord.mHead.AssignText(text.GetData()); }
  virtual _dword GetDataLength() { return mRecord.mDataLength; }
  // Clear, read; true when at least one entry was read.
  virtual bool LoadText(TextReader& reader);
  // False (nothing changed) unless the data begins with "ZOC1".
  virtual bool LoadBinary(TextReader& reader);
  // The named resource, decompressed, through the resource manager.
  virtual bool Load(StringPtr name);
  virtual bool SaveText(StringPtr path) { return mRecord.WriteText(path); }
  virtual bool GetEntry(StringPtr name, _dword& size, _dword& offset, MD5Code& digest, String& suffix);
  virtual bool GetSize(StringPtr name, _dword& size);
  virtual bool HasEntry(StringPtr name);
  // Updates an existing entry or adds one; the data length and the suffix
  // list stay as they are.
  virtual void SetEntry(StringPtr name, _dword size, _dword offset, const MD5Code& digest, StringPtr suffix);
  virtual bool RemoveEntry(StringPtr name);
  virtual void Clear();
  virtual _dword GetEntryCount() { return mRecord.mEntries.Length(); }
  virtual _dword GetSuffixCount() { return mRecord.mSuffixes.Length(); }
  virtual StringPtr GetSuffix(_dword index);
  virtual bool HasSuffix(StringPtr text);
  // In insertion order; the number of calls (the entry count for a null callback).
  virtual _dword EnumEntries(ManifestEnumCallback callback, _dword user1, _dword user2);

  const ManifestRecord& GetRecord() const { return mRecord; }

 private:
  ManifestRecord::Entry* FindEntry(StringPtr name);
  void AfterLoad(const wchar_t* format, _qword started);

  String mVersionText;
  ManifestRecord mRecord;
};

}  // namespace Qarno
