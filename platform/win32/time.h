// Time and date of the simulated machine. The machine's zone is UTC plus
// Environment::system.utcOffsetMinutes, without daylight saving time; the clock is the real
// one (GetSystemTime).
#pragma once

#include "win32/errors.h"
#include "win32/locale.h"
#include "win32/types.h"

using PSYSTEMTIME = SYSTEMTIME*;
using LPSYSTEMTIME = SYSTEMTIME*;
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using PTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;

// The machine's zone (no daylight saving time, so TIME_ZONE_ID_UNKNOWN).
VQ_EXPORT DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);

// UTC to local time in `zone` (null: the machine's): local = UTC - (Bias + StandardBias). The
// machine keeps no daylight saving time, so a zone's daylight rule is not applied. An invalid
// time fails with ERROR_INVALID_PARAMETER.
VQ_EXPORT BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone,
                                               const SYSTEMTIME* universal, LPSYSTEMTIME local);

// 100-nanosecond intervals since 1 January 1601. An invalid date or time fails with
// ERROR_INVALID_PARAMETER (wDayOfWeek is ignored); FileTimeToSystemTime fills in the weekday and
// refuses times from year 30828 on.
VQ_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
VQ_EXPORT BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// Between UTC and the machine's local time; a result before 1601 or past the range fails with
// ERROR_INVALID_PARAMETER.
VQ_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
VQ_EXPORT BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);

// The real clock, in UTC and in the machine's local time.
VQ_EXPORT void GetSystemTime(LPSYSTEMTIME systemTime);
VQ_EXPORT void GetLocalTime(LPSYSTEMTIME systemTime);

inline constexpr DWORD DATE_SHORTDATE = 0x00000001;
inline constexpr DWORD DATE_LONGDATE = 0x00000002;

// Formats a date. A null date is today (local); a null picture is the locale's short date
// (Environment::system.shortDate); a picture and DATE_SHORTDATE / DATE_LONGDATE together fail
// with ERROR_INVALID_FLAGS. Picture tokens: d dd ddd dddd, M MM MMM MMMM, y yy yyyy (yyy as
// yyyy), text in single quotes verbatim ('' is a quote); other characters are copied. Answers
// the units with the NUL, written or, with `units` 0, needed; a buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER. An invalid date fails with ERROR_INVALID_PARAMETER, a locale other
// than the machine's with ERROR_INVALID_PARAMETER.
VQ_EXPORT int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture,
                             LPWSTR buffer, int units);
