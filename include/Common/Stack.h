// Qarno::Stack - a last-in first-out stack of elements stored by value.
//
// For: nesting state (script call frames, parse levels). Built on the
// array's block (same fields, same growth: 16, 32, 64, ...); Push and Pop
// are O(1) amortised. The top is the element at Length() - 1. Checked access
// reports to the assertion report and yields a scratch element.
#pragma once

#include "Common/Array.h"

namespace Qarno {

template <typename T>
class Stack : private Array<T> {
 public:
  using Array<T>::Length;
  using Array<T>::IsIndexValid;

  void Push(const T& element) { this->Append(element); }
  // Drops the top element; nothing on an empty stack.
  void Pop() {
    if (this->mLength > 0) this->RemoveAt(this->mLength - 1);
  }

  const T& Top() const {
    if (!(this->mLength > 0)) {
      AssertFailed(L"mLength > 0", L"Common/Stack", 105);
      return this->Scratch();
    }
    return this->mData[this->mLength - 1];
  }
  T& Top() {
    if (!(this->mLength > 0)) {
      AssertFailed(L"mLength > 0", L"Common/Stack", 107);
      return this->Scratch();
    }
    return this->mData[this->mLength - 1];
  }

  T& operator[](_dword index) {
    if (!IsIndexValid(index)) {
      AssertFailed(L"IsIndexValid( index )", L"Common/Stack", 97);
      return this->Scratch();
    }
    return this->mData[index];
  }
};

}  // namespace Qarno
