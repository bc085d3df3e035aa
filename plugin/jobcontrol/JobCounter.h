// The machine's job counter: the number that automatic job names of retained jobs carry. It
// lives in the registry, outlives jobs and is shared by every job of the machine.
#pragma once

#include <cstdint>

namespace vq {

// The counter runs from 1 to 99 and then starts again; where it starts again depends on who
// advances it.
inline constexpr std::int32_t kJobCounterLast = 99;
inline constexpr std::int32_t kJobCounterRestartForRetention = 2;
inline constexpr std::int32_t kJobCounterRestartForStorageRequest = 1;

// Reads the counter, advances it (past kJobCounterLast to `restart`)
// and stores it back. True, with `*valueRead` the value before the step, when the
// counter could be read; otherwise nothing changes. Advances made in this process never
// interleave; see the implementation for other processes.
bool AdvanceJobCounter(std::int32_t restart, std::int32_t* valueRead) noexcept;

}  // namespace vq
