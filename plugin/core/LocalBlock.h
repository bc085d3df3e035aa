// A zero-filled block of the local heap that is freed when its holder goes out of scope, unless
// it was released to a caller that frees it.
#pragma once

#include "win32/heap.h"

namespace vq {

class LocalBlock {
 public:
  LocalBlock() = default;
  explicit LocalBlock(SIZE_T bytes) { Allocate(bytes); }
  ~LocalBlock() { Free(); }
  LocalBlock(const LocalBlock&) = delete;
  LocalBlock& operator=(const LocalBlock&) = delete;

  // Frees what the holder had and takes a new block; false (and empty) when the heap refuses.
  bool Allocate(SIZE_T bytes) {
    Free();
    block_ = static_cast<BYTE*>(LocalAlloc(LPTR, bytes));
    bytes_ = block_ != nullptr ? bytes : 0;
    return block_ != nullptr;
  }
  void Free() {
    if (block_ != nullptr) LocalFree(block_);
    block_ = nullptr;
    bytes_ = 0;
  }
  explicit operator bool() const { return block_ != nullptr; }
  BYTE* get() const { return block_; }
  template <typename T>
  T* As() const {
    return reinterpret_cast<T*>(block_);
  }
  SIZE_T size() const { return bytes_; }
  // Hands the block to the caller, who frees it with LocalFree.
  BYTE* release() {
    BYTE* const block = block_;
    block_ = nullptr;
    bytes_ = 0;
    return block;
  }

 private:
  BYTE* block_ = nullptr;
  SIZE_T bytes_ = 0;
};

}  // namespace vq
