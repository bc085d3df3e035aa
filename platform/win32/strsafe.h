// Bounded text operations on fixed-size buffers. Sizes count characters (units) and include
// the NUL. A size of 0 fails with E_INVALIDARG and writes nothing; text that does not fit is cut
// to the size less one, NUL-terminated, and the operation answers
// STRSAFE_E_INSUFFICIENT_BUFFER. Whatever the answer, a buffer of non-zero size ends up
// NUL-terminated.
#pragma once

#include <cstdarg>

#include "win32/errors.h"

VQ_EXPORT HRESULT StringCchCopyA(char* dest, size_t destSize, const char* source);
VQ_EXPORT HRESULT StringCchCopyW(WCHAR* dest, size_t destSize, const WCHAR* source);
// Copies at most sourceMax characters of the source.
VQ_EXPORT HRESULT StringCchCopyNA(char* dest, size_t destSize, const char* source,
                                  size_t sourceMax);
VQ_EXPORT HRESULT StringCchCopyNW(WCHAR* dest, size_t destSize, const WCHAR* source,
                                  size_t sourceMax);
VQ_EXPORT HRESULT StringCchCatA(char* dest, size_t destSize, const char* source);
VQ_EXPORT HRESULT StringCchCatW(WCHAR* dest, size_t destSize, const WCHAR* source);
VQ_EXPORT HRESULT StringCchCatNA(char* dest, size_t destSize, const char* source, size_t sourceMax);
VQ_EXPORT HRESULT StringCchCatNW(WCHAR* dest, size_t destSize, const WCHAR* source,
                                 size_t sourceMax);
// The length before the NUL, which must lie within maxSize characters; otherwise E_INVALIDARG
// and a length of 0.
VQ_EXPORT HRESULT StringCchLengthA(const char* text, size_t maxSize, size_t* length);
VQ_EXPORT HRESULT StringCchLengthW(const WCHAR* text, size_t maxSize, size_t* length);
// printf-style formatting. The narrow form follows the C library's directives. The wide form
// takes a wide format and supports %d %i %u %x %X %c %s (a WCHAR string), %S and %hs (a narrow
// string), %% and the flags, width and precision of the C library; its integers are 32-bit
// unless written with ll.
VQ_EXPORT HRESULT StringCchPrintfA(char* dest, size_t destSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
VQ_EXPORT HRESULT StringCchVPrintfA(char* dest, size_t destSize, const char* format, va_list args);
VQ_EXPORT HRESULT StringCchPrintfW(WCHAR* dest, size_t destSize, const WCHAR* format, ...);
VQ_EXPORT HRESULT StringCchVPrintfW(WCHAR* dest, size_t destSize, const WCHAR* format,
                                    va_list args);
