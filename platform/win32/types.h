// Base types of the platform, sized as the platform sizes them (LONG is 32-bit even on LP64).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using FLOAT = float;
using CHAR = char;
using WCHAR = char16_t;
using HRESULT = std::int32_t;
using LANGID = WORD;
using LCID = DWORD;
using FLONG = ULONG;
using SIZE_T = std::size_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using PULONG = ULONG*;
using PLONG = LONG*;
using PINT = INT*;
using PSTR = char*;
using PCSTR = const char*;
using LPSTR = char*;
using LPCSTR = const char*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

using HANDLE = void*;
using HLOCAL = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HKEY = void*;
using HRSRC = void*;
using HGLOBAL = void*;

// BOOL is a 32-bit integer, so a nonzero value other than 1 also tests as true; compare results
// with FALSE, not with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// Every bit is set at pointer width, so this differs from a null handle and a null check does not
// catch it. It is const because reinterpret_cast is not allowed in a constant expression.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
inline constexpr DWORD MAX_PATH = 260;

struct POINTL {
  LONG x;
  LONG y;
};
using PPOINTL = POINTL*;

struct SIZEL {
  LONG cx;
  LONG cy;
};
using PSIZEL = SIZEL*;

struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using PRECTL = RECTL*;

// The pointer member makes the size follow the pointer width: 24 bytes with padding on LP64, 12 on
// a 32-bit target.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Two DWORD halves need only 4-byte alignment, so build the 64-bit count as high << 32 | low
// instead of casting the pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Months run from 1 to 12, and weekdays from 0 for Sunday.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// A 64-bit LONG would double these sizes and stop the build here.
static_assert(sizeof(POINTL) == 8 && sizeof(RECTL) == 16 && sizeof(SIZEL) == 8);
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8);

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
// For 0x00020005 this gives 2 and LOWORD gives 5.
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }

// Exported from a shared library of this platform, whatever the visibility default.
#define VQ_EXPORT __attribute__((visibility("default")))
