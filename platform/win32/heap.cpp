// The local heap. Every block it hands out is remembered, so that a leak check can count the
// blocks still live and so that freeing a block twice, or freeing something that never came
// from here, is refused with ERROR_INVALID_HANDLE instead of corrupting the C heap.
#include "win32/heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "environment.h"
#include "win32/errors.h"

namespace {

// No caller needs more than this in one block; anything larger is a size computation that
// wrapped, which the heap refuses like any request it cannot meet.
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 32;

struct LocalHeap {
  std::mutex lock;
  std::unordered_set<void*> live;
};

LocalHeap& Heap() {
  // Never destroyed: blocks may still be freed by static destructors of other modules.
  static LocalHeap* heap = new LocalHeap;
  return *heap;
}

HLOCAL Refuse(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

VQ_EXPORT HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  LocalHeap& heap = Heap();
  std::lock_guard<std::mutex> guard(heap.lock);

  vq::Environment& machine = vq::CurrentEnvironment();
  ++machine.heapAllocations;
  if (machine.heapFailAt != 0 && --machine.heapFailAt == 0) {
    return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  }
  // Only fixed blocks exist here: a movable block would be a handle to lock, and nothing
  // locks handles on this platform.
  if ((flags & ~LPTR) != 0) return Refuse(ERROR_INVALID_PARAMETER);
  if (bytes > kLargestBlock) return Refuse(ERROR_NOT_ENOUGH_MEMORY);

  // A zero-byte request still gets a distinct block of its own.
  const SIZE_T size = bytes == 0 ? 1 : bytes;
  void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
  if (block == nullptr) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  try {
    heap.live.insert(block);
  } catch (...) {
    std::free(block);
    return Refuse(ERROR_NOT_ENOUGH_MEMORY);
  }
  return block;
}

VQ_EXPORT HLOCAL LocalFree(HLOCAL block) {
  if (block == nullptr) return nullptr;
  LocalHeap& heap = Heap();
  std::lock_guard<std::mutex> guard(heap.lock);
  if (heap.live.erase(block) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  std::free(block);
  return nullptr;
}

namespace vq {

VQ_EXPORT size_t LiveHeapBlocks() {
  LocalHeap& heap = Heap();
  std::lock_guard<std::mutex> guard(heap.lock);
  return heap.live.size();
}

}  // namespace vq
