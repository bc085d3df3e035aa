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

// Appends one line to the NUL-terminated PJL piece `piece` of `size` bytes: `head`, the first
// `fieldBytes` of the outside text `field`, and `tail`, which closes the field's quote and ends
// the line. A field too long for the piece is cut (UTF-8 before a character, else before any
// byte) so that the tail still fits with `reserve` bytes left free; the tail is never cut, so
// no line is left open for the next one to join. A line whose head and tail alone do not fit
// is left out: false.
bool AppendPjlLine(char* piece, size_t size, const char* head, const char* field, size_t fieldBytes,
                   const char* tail, bool utf8 = true, size_t reserve = 0) noexcept;

}  // namespace vq
