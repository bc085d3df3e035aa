// The PJL text filter: every character that the selected PJL encoding cannot carry becomes "~".
#pragma once

#include "win32/types.h"

namespace vq {

// Filters the NUL-terminated `text` in place for the encoding name (an entry of the PJL
// encoding table: "UTF8", "7bitEncoding", "8bitEncoding", "UTF8Subset", "INVALID_VQENCODING");
// a null name counts as "INVALID_VQENCODING". True when at least one character was replaced.
bool FilterPjlText(WCHAR* text, const WCHAR* encodingName) noexcept;

// The longest prefix of UTF-8 `text` (of `length` bytes) that holds at most `limit` bytes and
// ends on a character boundary: a PJL string cut inside a character would hand the printer
// invalid UTF-8.
size_t Utf8PrefixLength(const char* text, size_t length, size_t limit) noexcept;

}  // namespace vq
