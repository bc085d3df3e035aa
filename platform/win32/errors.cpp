// The last error belongs to the thread that set it, as every caller on the platform expects:
// a failing call on one rendering thread must not disturb what another thread reads.
#include "win32/errors.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

VQ_EXPORT void SetLastError(DWORD error) { lastError = error; }

VQ_EXPORT DWORD GetLastError() { return lastError; }
