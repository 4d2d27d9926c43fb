/*
 * Keeps a table of resource entries keyed by the MD5 code made from each resource name, and fills
 * it from text or binary data. Load fetches a resource's bytes through the resource manager and
 * passes them to LoadText. Both loaders empty the record, read into it and finish in AfterLoad,
 * which sets the version text and traces the time taken. Lookups, updates and removals compute the
 * key the same way, so they agree on what counts as the same name.
 */
#include "Storage/ResourceManifest.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Common/TextReader.h"
#include "Platform/System.h"
#include "Storage/ResourceManager.h"
#include "Storage/StorageName.h"

namespace Qarno {

ResourceManifest::ResourceManifest() { GetEngine()->mResourceManifest = this; }

ResourceManifest::~ResourceManifest() {
  // A manifest constructed later takes over the slot, so the slot is cleared only while it still
  // points to this object.
  if (GetEngine()->mResourceManifest == this) GetEngine()->mResourceManifest = _null;
}

ResourceManifest* ResourceManifest::GetInstance() { return (ResourceManifest*) GetEngine()->mResourceManifest; }

void ResourceManifest::SetVersionText(StringPtr text) {
  mVersionText.AssignText(text.GetData());
  // "vv12" becomes "12". The text lasts until the next load, when AfterLoad replaces it with the
  // record's version number.
  mVersionText.TrimLeftChar(L'v');
}

void ResourceManifest::AfterLoad(const wchar_t* format, _qword started) {
  mVersionText = StringFormatter::FormatString(L"%ld", (long) mRecord.mVersion);
  Log::Trace(format, Platform::GetElapsedMs(started, Platform::GetPerformanceCounter()));
}

bool ResourceManifest::LoadText(TextReader& reader) {
  _qword started = Platform::GetPerformanceCounter();
  mRecord.Clear();
  mRecord.ReadText(reader);
  AfterLoad(L"[RM] Load manifest(txt) costs %3.2f ms", started);
  // False here means the previous entries are already gone, because Clear ran before the read.
  return mRecord.mEntries.Length() > 0;
}

bool ResourceManifest::LoadBinary(TextReader& reader) {
  // This test must stay ahead of Clear, so that data of another format leaves the loaded record
  // intact.
  if (!ManifestRecord::IsBinary(reader.GetBuffer(), reader.GetSize())) return false;
  _qword started = Platform::GetPerformanceCounter();
  mRecord.Clear();
  mRecord.ReadBinary(reader);
  AfterLoad(L"[RM] Load manifest(bin) costs %3.2f ms", started);
  return mRecord.mEntries.Length() > 0;
}

bool ResourceManifest::Load(StringPtr name) {
  IResourceManager* manager = Engine::GetResourceManager();
  TextReader reader;
  // A failed fetch returns before LoadText, so the current record survives it.
  if (manager == _null || !manager->LoadResource(name, reader, true)) return false;
  return LoadText(reader);
}

ManifestRecord::Entry* ResourceManifest::FindEntry(StringPtr name) {
  wchar_t scratch[StorageName::_MAX_NAME];
  ManifestRecord::EntryTable::Iterator found = mRecord.mEntries.Find(MD5Code::FromName(scratch, name, L""));
  // The pointer leads into the table itself, which is how SetEntry changes an existing entry in
  // place.
  return found.IsValid() ? &found.Value() : _null;
}

bool ResourceManifest::GetEntry(StringPtr name, _dword& size, _dword& offset, MD5Code& digest, String& suffix) {
  ManifestRecord::Entry* entry = FindEntry(name);
  // On a miss the caller's output variables keep their old values.
  if (entry == _null) return false;
  size = entry->mSize;
  offset = entry->mOffset;
  digest = entry->mDigest;
  suffix = entry->mSuffix;
  return true;
}

bool ResourceManifest::GetSize(StringPtr name, _dword& size) {
  ManifestRecord::Entry* entry = FindEntry(name);
  if (entry == _null) return false;
  size = entry->mSize;
  return true;
}

bool ResourceManifest::HasEntry(StringPtr name) { return FindEntry(name) != _null; }

void ResourceManifest::SetEntry(StringPtr name, _dword size, _dword offset, const MD5Code& digest,
                                StringPtr suffix) {
  ManifestRecord::Entry* entry = FindEntry(name);
  if (entry == _null) {
    wchar_t scratch[StorageName::_MAX_NAME];
    ManifestRecord::Entry added;
    // This call also fills scratch, which the next line stores as the name, so the two cannot be
    // swapped.
    added.mCode = MD5Code::FromName(scratch, name, L"");
    // A name starting with '<' is stored empty: its code still finds the entry, but EnumEntries
    // reports no name for it.
    added.mName = name[0] == L'<' ? String() : String(scratch);
    // From here entry points to the stored copy, not to the local one, so the assignments below
    // serve new and existing entries alike.
    entry = &mRecord.mEntries.Insert(added.mCode, added).Value();
  }
  entry->mSize = size;
  entry->mOffset = offset;
  entry->mDigest = digest;
  entry->mSuffix.AssignText(suffix.GetData());
}

bool ResourceManifest::RemoveEntry(StringPtr name) {
  wchar_t scratch[StorageName::_MAX_NAME];
  return mRecord.mEntries.Remove(MD5Code::FromName(scratch, name, L""));
}

void ResourceManifest::Clear() {
  mVersionText.Assign(StringPtr(), 0);
  mRecord.Clear();
}

StringPtr ResourceManifest::GetSuffix(_dword index) {
  return index < mRecord.mSuffixes.Length() ? StringPtr(mRecord.mSuffixes[index]) : StringPtr();
}

bool ResourceManifest::HasSuffix(StringPtr text) {
  for (_dword i = 0; i < mRecord.mSuffixes.Length(); i++)
    if (StringPtr(mRecord.mSuffixes[i]) == text) return true;
  return false;
}

_dword ResourceManifest::EnumEntries(ManifestEnumCallback callback, _dword user1, _dword user2) {
  if (callback == _null) return mRecord.mEntries.Length();
  _dword calls = 0;
  // The iterator advances only after the callback returns, so the callback must not remove the
  // entry it is given.
  for (ManifestRecord::EntryTable::Iterator i = mRecord.mEntries.GetHead(); i.IsValid(); ++i) {
    const ManifestRecord::Entry& e = i.Value();
    callback(e.mName.GetData(), e.mSize, e.mOffset, &e.mDigest, e.mSuffix.GetData(), user1, user2);
    calls++;
  }
  return calls;
}

}  // namespace Qarno
