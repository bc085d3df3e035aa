// The platform's counters are plain LONGs that several threads change at once; atomic_ref
// makes each change a single sequentially consistent read-modify-write.
#include "win32/interlocked.h"

#include <atomic>

namespace {
// The platform spells the counters volatile; the atomic view needs the object itself.
std::atomic_ref<LONG> Counter(LONG volatile* value) {
  return std::atomic_ref<LONG>(*const_cast<LONG*>(value));
}
}  // namespace

VQ_EXPORT LONG InterlockedIncrement(LONG volatile* value) {
  // Wraps as the platform's does rather than overflowing a signed value.
  return static_cast<LONG>(static_cast<ULONG>(Counter(value).fetch_add(1)) + 1u);
}

VQ_EXPORT LONG InterlockedDecrement(LONG volatile* value) {
  return static_cast<LONG>(static_cast<ULONG>(Counter(value).fetch_sub(1)) - 1u);
}

VQ_EXPORT LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return Counter(target).exchange(value);
}
