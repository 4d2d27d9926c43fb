// Qarno::ResourceCache - which loaded object belongs to a resource name,
// per resource type (0-15), so that a second request finds the object
// already made. Keys are engine path keys; a bare name also tries the
// resource manager's search folders, the last added first. Counts lookups
// and hits. In the registry slot Engine::mResourceCache (the constructor
// enters it, the destructor clears it). The cache does not own the objects
// (a handle is a 32-bit word) and takes no lock: used under the storage
// lock. Cost: one table of 397 buckets per type in use, one node per key.
#pragma once

#include "Common/Hash.h"
#include "Common/String.h"

namespace Qarno {

class ResourceCache {
 public:
  static constexpr _dword _MAX_RESCACHE = 16;

  // Starts enabled: a cache made by its owner is meant to be used.
  ResourceCache();
  virtual ~ResourceCache();
  ResourceCache(const ResourceCache&) = delete;
  ResourceCache& operator=(const ResourceCache&) = delete;

  virtual void SetEnabled(bool enabled) { mEnabled = enabled ? 1 : 0; }
  virtual bool IsEnabled() { return mEnabled != 0; }
  // The cached handle, or 0; counts the lookup (while enabled) and a hit.
  virtual _dword Find(_dword type, StringPtr name);
  // While enabled: replaces the key's handle or adds the key.
  virtual void Add(_dword type, StringPtr name, _dword handle);
  // Also while disabled; false when absent.
  virtual bool Remove(_dword type, StringPtr name);
  virtual _dword GetCount();
  // hits / lookups; 0.0 before any lookup.
  virtual float GetHitRate();

  _dword GetLookups() const { return mLookups; }
  _dword GetHits() const { return mHits; }

 private:
  typedef Hash<String, _dword> Table;
  Table* TableOf(_dword type);

  _byte mEnabled;
  _dword mLookups;
  _dword mHits;
  Table* mTables[_MAX_RESCACHE];
};

}  // namespace Qarno
