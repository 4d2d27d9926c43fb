// Qarno::Hash - a hash table that also keeps its entries in insertion order.
//
// For: name and digest lookups (archive tables, the resource manifest, the
// script host's class tables). Costs: one node from the general allocator
// per entry; `divisor` buckets (397 in every engine table), allocated on
// the first insertion, each an array of {hash, node} slots sorted by hash
// (equal hashes in insertion order) that grows by doubling, 8 bytes per
// entry. A lookup is a binary search of one bucket's slots, then one key
// comparison per node of the same hash: engine tables hold many more
// entries than buckets (a game's resources in 397 buckets), and walking a
// chain node by node through the heap was the cost of every name lookup.
// Insertion and removal move the slots after their place (memmove).
// Iteration follows insertion order. Duplicate keys are kept; Find and
// Remove take the first inserted.
//
// Keys: HashKey<K>::Of gives the 32-bit hash (for a String its
// case-insensitive Hash); keys are compared exactly with ==, so keys that
// differ only in case share a hash and a bucket but stay different keys.
// Find also takes another type the key compares with (a String table a
// StringPtr, so a lookup needs no String of its own). Another key type
// joins by specialising HashKey.
#pragma once

#include <string.h>

#include "Common/Assert.h"
#include "Common/Engine.h"
#include "Common/Link.h"
#include "Common/String.h"

namespace Qarno {

template <typename K>
struct HashKey;

template <>
struct HashKey<String> {
  static _dword Of(StringPtr key) { return key.Hash(); }
};

// Exact key equality; a String key against any text.
template <typename K, typename Q>
inline bool HashKeyEquals(const K& key, const Q& other) {
  return key == other;
}
inline bool HashKeyEquals(const String& key, StringPtr other) { return StringPtr(key) == other; }

// A 32-bit identity (an address, a handle) is its own hash.
template <>
struct HashKey<_dword> {
  static _dword Of(_dword key) { return key; }
};

template <typename K, typename V>
class Hash {
 public:
  struct Node {
    K mKey;
    V mValue;
    Node* mPrev;
    Node* mNext;
    _dword mHash;
  };

  // A node with its list neighbours as they were when it was reached, so
  // that the walk can go on after the node is removed. All null: not found.
  struct Iterator {
    Node* mNode = _null;
    Node* mPrev = _null;
    Node* mNext = _null;

    Iterator() = default;
    explicit Iterator(Node* node) : mNode(node) {
      if (node != _null) mPrev = node->mPrev, mNext = node->mNext;
    }
    bool IsValid() const { return mNode != _null; }
    const K& Key() const { return mNode->mKey; }
    V& Value() const { return mNode->mValue; }
    Iterator& operator++() { return *this = Iterator(mNext); }
  };

  explicit Hash(_dword divisor = 397) : mDivisor(divisor), mBuckets(_null) {
    if (!(divisor > 0)) {
      AssertFailed(L"divisor > 0", L"Common/Hash", 41);
      mDivisor = 397;  // a table of no buckets could not hold anything
    }
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() { Clear(); }

  _dword Length() const { return mList.Length(); }
  _dword GetDivisor() const { return mDivisor; }
  // The first node in insertion order.
  Iterator GetHead() const { return Iterator(mList.GetHead()); }

  Iterator Insert(const K& key, const V& value) {
    if (mBuckets == _null) {
      mBuckets = new Bucket[mDivisor];
      for (_dword i = 0; i < mDivisor; ++i) mBuckets[i] = Bucket{_null, 0, 0};
    }
    _dword h = HashKey<K>::Of(key);
    Bucket& bucket = mBuckets[h % mDivisor];
    if (bucket.mCount == bucket.mCapacity) Grow(bucket);
    // After the last slot of a hash <= h: equal hashes stay in insertion order.
    _dword at = UpperBound(bucket, h);
    Node* node = new Node{key, value, _null, _null, h};
    MoveSlots(bucket.mSlots + at + 1, bucket.mSlots + at, bucket.mCount - at);
    bucket.mSlots[at] = Slot{h, node};
    bucket.mCount++;
    mList.Append(node);
    return Iterator(node);
  }

  // The first inserted node whose key equals `key` exactly.
  template <typename Q>
  Iterator Find(const Q& key) const {
    if (mBuckets == _null) return Iterator();
    _dword h = HashKey<K>::Of(key);
    const Bucket& bucket = mBuckets[h % mDivisor];
    _dword at = FindSlot(bucket, h, key);
    return Iterator(at < bucket.mCount ? bucket.mSlots[at].mNode : _null);
  }

  // Removes the first inserted node whose key equals `key` exactly.
  template <typename Q>
  bool Remove(const Q& key) {
    if (mBuckets == _null) return false;
    _dword h = HashKey<K>::Of(key);
    Bucket& bucket = mBuckets[h % mDivisor];
    _dword at = FindSlot(bucket, h, key);
    if (at == bucket.mCount) return false;
    Node* node = bucket.mSlots[at].mNode;
    bucket.mCount--;
    MoveSlots(bucket.mSlots + at, bucket.mSlots + at + 1, bucket.mCount - at);
    mList.Remove(node);
    delete node;
    return true;
  }

  // Destroys every node and the buckets; the divisor stays.
  void Clear() {
    while (Node* node = mList.GetHead()) {
      mList.Remove(node);
      delete node;
    }
    if (mBuckets != _null) {
      for (_dword i = 0; i < mDivisor; ++i) delete[] mBuckets[i].mSlots;
      delete[] mBuckets;
    }
    mBuckets = _null;
  }

 private:
  struct Slot {
    _dword mHash;
    Node* mNode;
  };
  struct Bucket {
    Slot* mSlots;
    _dword mCount;
    _dword mCapacity;
  };

  // The first slot whose hash is not below h (the count when there is none).
  static _dword LowerBound(const Bucket& bucket, _dword h) {
    _dword low = 0, high = bucket.mCount;
    while (low < high) {
      _dword middle = low + (high - low) / 2;
      if (bucket.mSlots[middle].mHash < h)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }

  // The first slot whose hash is above h (the count when there is none).
  static _dword UpperBound(const Bucket& bucket, _dword h) {
    _dword low = 0, high = bucket.mCount;
    while (low < high) {
      _dword middle = low + (high - low) / 2;
      if (bucket.mSlots[middle].mHash <= h)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }

  // The first slot of hash h whose key equals `key`; the count when none.
  template <typename Q>
  static _dword FindSlot(const Bucket& bucket, _dword h, const Q& key) {
    for (_dword at = LowerBound(bucket, h); at < bucket.mCount && bucket.mSlots[at].mHash == h; ++at)
      if (HashKeyEquals(bucket.mSlots[at].mNode->mKey, key)) return at;
    return bucket.mCount;
  }

  static void Grow(Bucket& bucket) {
    _dword capacity = bucket.mCapacity == 0 ? 4 : 2 * bucket.mCapacity;
    Slot* slots = new Slot[capacity];
    MoveSlots(slots, bucket.mSlots, bucket.mCount);
    delete[] bucket.mSlots;
    bucket.mSlots = slots;
    bucket.mCapacity = capacity;
  }

  // Slots are plain words: moved as bytes, overlapping ranges allowed.
  static void MoveSlots(Slot* to, const Slot* from, _dword count) {
    if (count > 0) memmove(to, from, count * sizeof(Slot));
  }

  Link<Node> mList;
  _dword mDivisor;
  Bucket* mBuckets;
};

}  // namespace Qarno
