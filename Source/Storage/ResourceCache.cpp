/*
 * Maps normalized names to handles in one hash table per resource type; Find and Add make a table
 * when its type is first used. Each call that takes a type checks its range before it indexes the
 * tables. Find returns 0 for a miss, so a handle stored as 0 looks like one to the caller.
 */
#include "Storage/ResourceCache.h"

#include "Common/Assert.h"
#include "Storage/IResourceManager.h"
#include "Storage/StorageName.h"
#include "Common/StringFormatter.h"

namespace Qarno {

ResourceCache::ResourceCache() : mEnabled(1), mLookups(0), mHits(0) {
  for (_dword i = 0; i < _MAX_RESCACHE; i++) mTables[i] = _null;
  GetEngine()->mResourceCache = this;
}

ResourceCache::~ResourceCache() {
  for (_dword i = 0; i < _MAX_RESCACHE; i++) delete mTables[i];
  // If another cache has entered itself since, its entry stays.
  if (GetEngine()->mResourceCache == this) GetEngine()->mResourceCache = _null;
}

ResourceCache::Table* ResourceCache::TableOf(_dword type) {
  if (mTables[type] == _null) mTables[type] = new Table();
  return mTables[type];
}

_dword ResourceCache::Find(_dword type, StringPtr name) {
  if (!(type < _MAX_RESCACHE)) {
    AssertFailed(L"restype < _MAX_RESCACHE", L"Source/Storage/ResourceCache", 41);
    return 0;
  }
  if (!mEnabled) return 0;
  // Counted before the search, so misses lower the rate: 3 hits in 4 lookups give 0.75.
  mLookups++;
  String key = StorageName::Normalize(name);
  Table* table = TableOf(type);
  Table::Iterator found = table->Find(key);
  IResourceManager* manager = Engine::GetResourceManager();
  // Only a key without a backslash is tried in the folders. With three folders the indexes tried
  // are 2, 1, 0, up to the first match.
  if (!found.IsValid() && key.FindChar(L'\\') < 0 && manager != _null) {
    wchar_t scratch[StorageName::_MAX_NAME];
    for (_dword i = manager->GetSearchFolderCount(); i > 0 && !found.IsValid(); i--) {
      StringPtr folder = manager->GetSearchFolder(i - 1);
      found = table->Find(String(StringFormatter::CombinePath(scratch, folder, key).GetData()));
    }
  }
  if (!found.IsValid()) return 0;
  mHits++;
  return found.Value();
}

void ResourceCache::Add(_dword type, StringPtr name, _dword handle) {
  if (!(type < _MAX_RESCACHE)) {
    AssertFailed(L"restype < _MAX_RESCACHE", L"Source/Storage/ResourceCache", 92);
    return;
  }
  if (!mEnabled) return;
  String key = StorageName::Normalize(name);
  Table* table = TableOf(type);
  Table::Iterator found = table->Find(key);
  if (found.IsValid())
    found.Value() = handle;
  else
    table->Insert(key, handle);
}

bool ResourceCache::Remove(_dword type, StringPtr name) {
  if (!(type < _MAX_RESCACHE)) {
    AssertFailed(L"restype < _MAX_RESCACHE", L"Source/Storage/ResourceCache", 115);
    return false;
  }
  // Makes no table: a type not used so far just gives false.
  return mTables[type] != _null && mTables[type]->Remove(StorageName::Normalize(name));
}

_dword ResourceCache::GetCount() {
  _dword count = 0;
  for (_dword i = 0; i < _MAX_RESCACHE; i++)
    if (mTables[i] != _null) count += mTables[i]->Length();
  return count;
}

float ResourceCache::GetHitRate() { return mLookups == 0 ? 0.0f : (float) mHits / (float) mLookups; }

}  // namespace Qarno
