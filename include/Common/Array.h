// Qarno::Array - a growable array of elements stored by value.
//
// For: every ordered list of values in the engine (split pieces, archive
// lists, script argument lists). Costs: one block from the general
// allocator; Append is amortised O(1) (the block doubles: 16, 32, 64, ...),
// RemoveAt and Remove are O(n) (later elements move down), growing copies
// every element into the new block. Elements are copied with their own copy
// constructor and assignment and need a default constructor for the checked
// access below.
//
// Checked access: an index that is not valid, or First/Last on an empty
// array, goes to the assertion report and yields a scratch element (reset
// to a default value) so that no memory outside the array is touched.
#pragma once

#include <new>

#include "Common/Assert.h"
#include "Common/Engine.h"

namespace Qarno {

template <typename T>
class Array {
 public:
  Array() : mCapacity(0), mLength(0), mData(_null) {}
  Array(const Array& other) : Array() { CopyFrom(other); }
  Array& operator=(const Array& other) {
    if (&other != this) {
      DestroyAll();
      CopyFrom(other);
    }
    return *this;
  }
  ~Array() { DestroyAll(); }

  _dword Length() const { return mLength; }
  _dword Capacity() const { return mCapacity; }
  bool IsIndexValid(_dword index) const { return index < mLength; }

  const T& operator[](_dword index) const {
    if (!IsIndexValid(index)) {
      AssertFailed(L"IsIndexValid( index )", L"Common/Array", 100);
      return Scratch();
    }
    return mData[index];
  }
  T& operator[](_dword index) {
    if (!IsIndexValid(index)) {
      AssertFailed(L"IsIndexValid( index )", L"Common/Array", 102);
      return Scratch();
    }
    return mData[index];
  }
  T& First() {
    if (!(mLength > 0)) {
      AssertFailed(L"mLength > 0", L"Common/Array", 107);
      return Scratch();
    }
    return mData[0];
  }
  T& Last() {
    if (!(mLength > 0)) {
      AssertFailed(L"mLength > 0", L"Common/Array", 112);
      return Scratch();
    }
    return mData[mLength - 1];
  }

  // Adds a copy at the end (growing by the current capacity, 16 at first);
  // returns its index. The element may be one of this array's own.
  _dword Append(const T& element) {
    if (mLength == mCapacity) {
      Reallocate(mCapacity + (mCapacity == 0 ? 16 : mCapacity), &element);
    } else {
      new (mData + mLength) T(element);
    }
    return mLength++;
  }

  // Capacity += n (16 when n is 0).
  void Grow(_dword n = 0) { Reallocate(mCapacity + (n == 0 ? 16 : n), _null); }

  // Puts a copy at `index` (0 to Length()); the later ones move up.
  // False for a bad index.
  bool InsertAt(_dword index, const T& element) {
    if (index > mLength) return false;
    if (index == mLength) {
      Append(element);
      return true;
    }
    T copy(element);  // the element may be one of this array's own
    Append(mData[mLength - 1]);
    for (_dword i = mLength - 2; i > index; --i) mData[i] = mData[i - 1];
    mData[index] = copy;
    return true;
  }

  // Removes one element; the later ones move down. False for a bad index.
  bool RemoveAt(_dword index) {
    if (!IsIndexValid(index)) return false;
    for (_dword i = index; i + 1 < mLength; ++i) mData[i] = mData[i + 1];
    mData[--mLength].~T();
    return true;
  }

  // Removes the first element equal to `element`; false when none is.
  bool Remove(const T& element) {
    for (_dword i = 0; i < mLength; ++i) {
      if (mData[i] == element) return RemoveAt(i);
    }
    return false;
  }

 protected:
  static T& Scratch() {
    static T sScratch;
    sScratch = T();
    return sScratch;
  }

  // Moves the elements into a block of `capacity`; `extra`, when given, is
  // copied in at index mLength before the old block (which may hold it) goes.
  void Reallocate(_dword capacity, const T* extra) {
    T* data = static_cast<T*>(::operator new(sizeof(T) * capacity));
    if (extra != _null) new (data + mLength) T(*extra);
    for (_dword i = 0; i < mLength; ++i) new (data + i) T(mData[i]);
    for (_dword i = mLength; i > 0; --i) mData[i - 1].~T();
    ::operator delete(mData);
    mData = data;
    mCapacity = capacity;
  }

  void DestroyAll() {
    for (_dword i = mLength; i > 0; --i) mData[i - 1].~T();
    ::operator delete(mData);
    mData = _null;
    mCapacity = mLength = 0;
  }

  void CopyFrom(const Array& other) {
    if (other.mLength == 0) return;
    mData = static_cast<T*>(::operator new(sizeof(T) * other.mLength));
    mCapacity = other.mLength;
    for (; mLength < other.mLength; ++mLength) new (mData + mLength) T(other.mData[mLength]);
  }

  _dword mCapacity;
  _dword mLength;
  T* mData;
};

}  // namespace Qarno
