// The driver's numbered strings in the user's language, from the string library beside the
// driver, and the paths of the driver's sibling help file.
#pragma once

#include "core/CallScope.h"
#include "win32/types.h"

namespace vq {

inline constexpr size_t kDriverStringUnits = 256;
// The string a user name that filters to nothing is replaced by.
inline constexpr UINT kUntitledUserString = 174;

// Copies string `number` of the string library into `destination` (kDriverStringUnits units),
// loading the library into the scope first when it holds none. True when a non-empty string
// was copied.
bool LoadDriverString(CallScope& scope, HANDLE printer, UINT number,
                      WCHAR (&destination)[kDriverStringUnits]) noexcept;

// Copies string `index` (0 to 15) of a string-table block of `bytes` bytes: sixteen strings,
// each a 16-bit count of UTF-16 units followed by the units, without NULs. At most
// kDriverStringUnits - 1 units are copied, with a NUL. True when a non-empty string was
// copied; false, with `destination` emptied, for an empty string or one that the block does
// not hold whole.
bool StringFromBlock(const void* block, DWORD bytes, UINT index,
                     WCHAR (&destination)[kDriverStringUnits]) noexcept;

// The help file path in the user's language (a block of the local heap, at most 260 units, the
// caller frees it), or null.
WCHAR* HelpFilePath(HANDLE printer) noexcept;

}  // namespace vq
