// Modules of the simulated machine. The process's executable lives in the printing system's
// program folder under the machine's process name (Environment::system.processName).
#pragma once

#include "win32/errors.h"
#include "win32/types.h"

namespace vq {
// The folder of the process's executable, with its closing backslash.
inline constexpr char kProcessFolder[] = "C:\\Program Files\\VQ\\";
}  // namespace vq

// The path of a module; a null module is the process's executable. Answers the units written
// without the NUL. A buffer too small receives the path cut to fit with its NUL; the answer is
// then the buffer's size and the last error ERROR_INSUFFICIENT_BUFFER. A module the machine
// does not know gives 0 and ERROR_MOD_NOT_FOUND.
VQ_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD units);
