// UTF-16 text and the code pages: the ANSI code page (1252 unless the machine says otherwise)
// and UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "win32/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// The ANSI code page of the simulated machine.
VQ_EXPORT UINT GetACP();

// As the platform's: a source length of -1 means "up to and including the NUL"; a destination
// size of 0 asks for the size needed. Return the units written (or needed), 0 on failure with
// the last error set (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER,
// ERROR_NO_UNICODE_TRANSLATION).
VQ_EXPORT int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes,
                                  LPWSTR dest, int destUnits);
VQ_EXPORT int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits,
                                  LPSTR dest, int destBytes, LPCSTR defaultChar,
                                  BOOL* usedDefaultChar);

// Units before the first NUL.
VQ_EXPORT size_t WideLength(LPCWSTR text);
VQ_EXPORT size_t WideLength(LPCWSTR text, size_t maxUnits);

namespace vq {
// Conversions for the simulated machine's own code (host, tools, tests): UTF-8 <-> UTF-16.
// Invalid input is replaced by U+FFFD rather than refused.
VQ_EXPORT std::u16string Utf8ToUtf16(std::string_view utf8);
VQ_EXPORT std::string Utf16ToUtf8(std::u16string_view utf16);
// The code points of UTF-16 text: a surrogate pair is one, a lone surrogate stands for itself.
VQ_EXPORT std::u32string Utf16ToCodePoints(std::u16string_view utf16);
// 8-bit text in a code page (0 for the ANSI code page, 1252, 65001, 20127 or 28591) to UTF-16
// and back; unmappable characters become '?', and an unknown code page gives empty text.
VQ_EXPORT std::u16string CodePageToUtf16(UINT codePage, std::string_view bytes);
VQ_EXPORT std::string Utf16ToCodePage(UINT codePage, std::u16string_view text);
}  // namespace vq
