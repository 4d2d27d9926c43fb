// Qarno::Hash - a hash table that also keeps its entries in insertion order.
//
// For: name and digest lookups (archive tables, the resource manifest, the
// script host's class tables). Costs: one node from the general allocator
// per entry and a bucket array of `divisor` pointers (397 in every engine
// table), allocated on the first insertion. Lookup walks one bucket chain,
// kept sorted by hash; iteration follows insertion order. Duplicate keys are
// kept; Find and Remove take the first inserted.
//
// Keys: HashKey<K>::Of gives the 32-bit hash (for a String its
// case-insensitive Hash); keys are compared exactly with ==, so keys that
// differ only in case share a hash and a bucket but stay different keys.
// Another key type joins by specialising HashKey.
#pragma once

#include "Common/Assert.h"
#include "Common/Engine.h"
#include "Common/Link.h"
#include "Common/String.h"

namespace Qarno {

template <typename K>
struct HashKey;

template <>
struct HashKey<String> {
  static _dword Of(const String& key) { return key.Hash(); }
};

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
    Node* mBucketPrev;
    Node* mBucketNext;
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
      mBuckets = new Node*[mDivisor];
      for (_dword i = 0; i < mDivisor; ++i) mBuckets[i] = _null;
    }
    _dword h = HashKey<K>::Of(key);
    Node** bucket = mBuckets + h % mDivisor;
    Node* node = new Node{key, value, _null, _null, _null, _null, h};
    // After the last node of a hash <= h: equal hashes stay in insertion order.
    Node* before = _null;
    for (Node* n = *bucket; n != _null && n->mHash <= h; n = n->mBucketNext) before = n;
    node->mBucketPrev = before;
    node->mBucketNext = before != _null ? before->mBucketNext : *bucket;
    if (node->mBucketNext != _null) node->mBucketNext->mBucketPrev = node;
    if (before != _null) before->mBucketNext = node;
    else *bucket = node;
    mList.Append(node);
    return Iterator(node);
  }

  Iterator Find(const K& key) const { return Iterator(FindNode(key)); }

  bool Remove(const K& key) {
    Node* node = FindNode(key);
    if (node == _null) return false;
    if (node->mBucketPrev != _null) node->mBucketPrev->mBucketNext = node->mBucketNext;
    else mBuckets[node->mHash % mDivisor] = node->mBucketNext;
    if (node->mBucketNext != _null) node->mBucketNext->mBucketPrev = node->mBucketPrev;
    mList.Remove(node);
    delete node;
    return true;
  }

  // Destroys every node and the bucket array; the divisor stays.
  void Clear() {
    while (Node* node = mList.GetHead()) {
      mList.Remove(node);
      delete node;
    }
    delete[] mBuckets;
    mBuckets = _null;
  }

 private:
  Node* FindNode(const K& key) const {
    if (mBuckets == _null) return _null;
    _dword h = HashKey<K>::Of(key);
    Node* n = mBuckets[h % mDivisor];
    while (n != _null && n->mHash < h) n = n->mBucketNext;
    for (; n != _null && n->mHash == h; n = n->mBucketNext) {
      if (n->mKey == key) return n;
    }
    return _null;
  }

  Link<Node> mList;
  _dword mDivisor;
  Node** mBuckets;
};

}  // namespace Qarno
