// The locale of the simulated machine (Environment::system): one locale, which is both the
// user's and the system's default.
#pragma once

#include "win32/errors.h"
#include "win32/types.h"

using LCTYPE = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Information types.
inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;   // the language id, four hex digits
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;    // the country code, decimal
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;  // the short-date picture ("M/d/yyyy")
// Flags that may accompany a type; the machine has no user overrides, so both answer the same.
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
inline constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;

// Answers the text with its NUL: the units written, or with `units` 0 the units needed. A
// buffer too small fails with ERROR_INSUFFICIENT_BUFFER and holds nothing; an unknown type
// gives ERROR_INVALID_FLAGS, a locale other than the machine's ERROR_INVALID_PARAMETER.
VQ_EXPORT int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int units);

// The machine's language id.
VQ_EXPORT LCID GetUserDefaultLCID();
VQ_EXPORT LCID GetSystemDefaultLCID();
