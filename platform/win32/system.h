// System information of the simulated machine.
#pragma once

#include <functional>
#include <string>

#include "win32/errors.h"
#include "win32/types.h"

VQ_EXPORT LANGID GetUserDefaultUILanguage();
VQ_EXPORT LANGID GetUserDefaultLangID();

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using POSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using POSVERSIONINFOEXW = OSVERSIONINFOEXW*;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);

// The machine's version. dwOSVersionInfoSize must be the size of one of the two records (the
// extended one is passed cast to the plain one); anything else fails with
// ERROR_INSUFFICIENT_BUFFER and leaves the record as it was.
VQ_EXPORT BOOL GetVersionExW(LPOSVERSIONINFOW info);

// The longest logon name, without its NUL.
inline constexpr DWORD UNLEN = 256;

// The calling user's logon name with its NUL; *units is the buffer's size in, the units written
// with the NUL out. A buffer too small (or null) fails with ERROR_INSUFFICIENT_BUFFER and *units
// becomes the size needed with the NUL.
VQ_EXPORT BOOL GetUserNameW(LPWSTR buffer, LPDWORD units);

// The temporary directory with its closing backslash. Answers the units written without the
// NUL, or, when the buffer cannot hold the path and its NUL, the size needed with the NUL (the
// buffer is then left alone).
VQ_EXPORT DWORD GetTempPathW(DWORD units, LPWSTR buffer);

// The long form of a path. The machine's paths are long already, so this is the path itself;
// the return follows GetTempPathW's convention. Source and destination may be the same buffer.
// A null path fails with ERROR_INVALID_PARAMETER.
VQ_EXPORT DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD units);

// A line of the module's diagnostics, for whoever debugs the machine: the host's trace shows
// it. A null text says nothing.
VQ_EXPORT void OutputDebugStringA(LPCSTR text);
// Called with each text sent to OutputDebugStringA; an empty function stops the reports.
VQ_EXPORT void SetDebugOutputObserver(std::function<void(const std::string&)> observer);
