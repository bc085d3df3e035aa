// Job retention and job storage (command callback 4): whether the printer can hold the job,
// and the PJL lines that tell it how.
#pragma once

#include <cstdint>

#include "unidrv/printoem.h"

namespace vq {

// The retention modes of the private devmode.
enum RetentionMode : std::int32_t {
  kRetentionOff = 0,
  kRetentionProofAndHold = 1,
  kRetentionPrivate = 2,
  kRetentionQuickCopy = 3,
  kRetentionStored = 4,
};

// Reads the hard disk, retention and memory features into the private devmode again, and
// turns off a quick copy or stored job that the printer's configuration does not offer.
void RefreshRetentionInputs(PDEVOBJ devobj) noexcept;

// Whether the printer can hold the job the way the private devmode asks. False without it.
bool RetentionPossible(const void* privateDevmode) noexcept;

// The installed memory, in megabytes, that a "Memory" option keyword names ("64MB",
// "128-256MB", ...); 0 when it names none.
std::int32_t MemoryFromOption(const WCHAR* keyword) noexcept;

// Writes the retention lines of the job, at most once per device context: the hold mode, the
// hold key of a private job, the user and job names and the duplicate-job handling.
void WriteRetentionLines(PDEVOBJ devobj) noexcept;

}  // namespace vq
