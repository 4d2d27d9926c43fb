// Qarno::Queue - a first-in first-out queue of elements stored by value.
//
// For: work handed from one side to another (a worker thread's tasks, a
// downloader's requests), guarded by its owner's lock. A ring of
// capacity + 1 slots: Push and Pop are O(1); a full queue grows (16 more
// slots at a time by default) and copies its elements, in queue order, to
// the start of the new block. Front on an empty queue goes to the
// assertion report and yields a scratch element.
#pragma once

#include <new>

#include "Common/Assert.h"
#include "Common/Engine.h"

namespace Qarno {

template <typename T>
class Queue {
 public:
  Queue() : mCapacity(0), mCount(0), mFront(0), mBack(0), mItems(_null) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue() {
    while (mCount > 0) Pop();
    ::operator delete(mItems);
  }

  _dword Length() const { return mCount; }
  _dword Capacity() const { return mCapacity; }

  bool IsIndexValid(_dword index) const {
    if (mFront <= mBack) return mFront <= index && index < mBack;
    return index < mBack || (mFront <= index && index <= mCapacity);
  }

  void Push(const T& element) {
    if (mCount == mCapacity) {
      // The element may live in this queue: copy it before the block goes.
      T copy(element);
      Grow();
      new (mItems + mBack) T(copy);
    } else {
      new (mItems + mBack) T(element);
    }
    mBack = (mBack + 1) % (mCapacity + 1);
    mCount++;
  }

  T& Front() {
    if (!IsIndexValid(mFront)) {
      AssertFailed(L"IsIndexValid( mFront )", L"Common/Queue", 117);
      static T sScratch;
      sScratch = T();
      return sScratch;
    }
    return mItems[mFront];
  }

  // Drops the front element; nothing on an empty queue.
  void Pop() {
    if (mCount == 0) return;
    mItems[mFront].~T();
    mFront = (mFront + 1) % (mCapacity + 1);
    mCount--;
  }

  // Capacity += n (16 when n is 0).
  void Grow(_dword n = 0) {
    _dword capacity = mCapacity + (n == 0 ? 16 : n);
    T* items = static_cast<T*>(::operator new(sizeof(T) * (capacity + 1)));
    for (_dword i = 0, slot = mFront; i < mCount; ++i, slot = (slot + 1) % (mCapacity + 1)) {
      new (items + i) T(mItems[slot]);
      mItems[slot].~T();
    }
    ::operator delete(mItems);
    mItems = items;
    mCapacity = capacity;
    mFront = 0;
    mBack = mCount;
  }

 private:
  _dword mCapacity;
  _dword mCount;
  _dword mFront;
  _dword mBack;
  T* mItems;
};

}  // namespace Qarno
