// The local heap. Blocks taken with LMEM_ZEROINIT come zero-filled.
#pragma once

#include "win32/types.h"

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Null when the heap refuses (the last error is then ERROR_NOT_ENOUGH_MEMORY).
VQ_EXPORT HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, the block itself on failure.
VQ_EXPORT HLOCAL LocalFree(HLOCAL block);
