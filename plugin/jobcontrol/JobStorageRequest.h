// The job-storage request (private escape 3900): tells the settings user interface whether to
// show its job-storage dialog, and with which names.
#pragma once

#include <cstddef>

#include "core/RenderPdev.h"
#include "jobcontrol/ManualDuplexRecord.h"

namespace vq {

// The request record: user and job names, the storage choices and the manual-duplex record.
inline constexpr size_t kJobStorageRequestSize = 1160;

// Offsets of the record's fields (32-bit little-endian unless noted).
namespace storage_request {
inline constexpr size_t kUserName = 0;  // 17 UTF-16 units
inline constexpr size_t kJobName = 34;  // 17 UTF-16 units
inline constexpr size_t kNameUnits = kPjlNameUnits;
inline constexpr size_t kPjlEncoding = 68;
inline constexpr size_t kShowDialog = 72;
inline constexpr size_t kUseCustomJobName = 76;
inline constexpr size_t kDuplicateJobAppend = 80;
inline constexpr size_t kDuplicateJobOffered = 84;
inline constexpr size_t kJobStorageExtra = 88;
inline constexpr size_t kJobNameNumbering = 92;
inline constexpr size_t kJobCount = 96;
inline constexpr size_t kManualDuplexRecord = 100;  // kManualDuplexRecordSize bytes

static_assert(kJobName == kUserName + 2 * kNameUnits);
static_assert(kPjlEncoding == kJobName + 2 * kNameUnits);
static_assert(kShowDialog == kPjlEncoding + 4 && kUseCustomJobName == kShowDialog + 4);
static_assert(kDuplicateJobAppend == kUseCustomJobName + 4);
static_assert(kDuplicateJobOffered == kDuplicateJobAppend + 4);
static_assert(kJobStorageExtra == kDuplicateJobOffered + 4);
static_assert(kJobNameNumbering == kJobStorageExtra + 4 && kJobCount == kJobNameNumbering + 4);
static_assert(kManualDuplexRecord == kJobCount + 4);
static_assert(kManualDuplexRecord + kManualDuplexRecordSize == kJobStorageRequestSize);
}  // namespace storage_request

// Fills the request record in `output` of `outputSize` bytes; fields it does not write keep
// what the caller put there. Answers 1 when done; writes nothing and answers the escapes' error
// (kEscapeError) for a buffer smaller than the record or without the PDEV or private devmode.
// The private devmode's job-storage user name is filtered in place for the job's PJL encoding.
ULONG RequestJobStorage(BYTE* output, size_t outputSize, RenderPdev* pdev, void* privateDevmode,
                        HANDLE printer) noexcept;

}  // namespace vq
