// Files that ship beside the plug-in in the printer driver's directory: the string library,
// the event library, the XML configuration file.
#pragma once

#include <cstddef>

#include "win32/types.h"

namespace vq {

// A sibling file's path holds at most this many units with its NUL.
inline constexpr size_t kSiblingPathUnits = 256;

// The path of `fileName` in the directory of the printer's driver file: that directory, a
// backslash and the name (just the directory and the backslash without a name). A block of
// kSiblingPathUnits units from the local heap that the caller frees with LocalFree; null when
// the spooler cannot say where the driver lives, when its path has no directory part, or when
// the path would not fit.
PWSTR SiblingFilePath(HANDLE printer, PCWSTR fileName) noexcept;

}  // namespace vq
