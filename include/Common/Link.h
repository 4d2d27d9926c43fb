// Qarno::Link - an intrusive doubly linked list.
//
// For: lists whose nodes are owned elsewhere (the hash table's insertion
// order, task and download lists). The node type T carries its own links,
// `T* mPrev` and `T* mNext`, both null while the node is in no list. The
// list only joins nodes: it never allocates, copies or frees them.
// Costs: O(1) insertion and removal, no memory of its own.
#pragma once

#include "Common/Assert.h"
#include "Common/Engine.h"

namespace Qarno {

template <typename T>
class Link {
 public:
  Link() : mHead(_null), mTail(_null), mCount(0) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  T* GetHead() const { return mHead; }
  T* GetTail() const { return mTail; }
  _dword Length() const { return mCount; }

  // Puts `node` after `position`; a null position puts it at the head
  // (into an empty list the node becomes head and tail).
  void InsertAfter(T* node, T* position) {
    if (node == _null) {
      AssertFailed(L"node != _null", L"Common/Link", 173);
      return;
    }
    if (position == _null) {
      node->mPrev = _null;
      node->mNext = mHead;
      if (mHead != _null) mHead->mPrev = node;
      mHead = node;
      if (mTail == _null) mTail = node;
    } else {
      node->mPrev = position;
      node->mNext = position->mNext;
      if (position->mNext != _null) position->mNext->mPrev = node;
      else mTail = node;
      position->mNext = node;
    }
    mCount++;
  }

  void Append(T* node) { InsertAfter(node, mTail); }

  void Remove(T* node) {
    if (node == _null) {
      AssertFailed(L"node != _null", L"Common/Link", 203);
      return;
    }
    if (node->mPrev != _null) node->mPrev->mNext = node->mNext;
    if (node->mNext != _null) node->mNext->mPrev = node->mPrev;
    if (mHead == node) mHead = node->mNext;
    if (mTail == node) mTail = node->mPrev;
    node->mPrev = node->mNext = _null;
    mCount--;
  }

 private:
  T* mHead;
  T* mTail;
  _dword mCount;
};

}  // namespace Qarno
