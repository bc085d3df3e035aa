// Times are counted as the platform counts them, in 100-nanosecond intervals since 1 January
// 1601 (UTC), through a day count of the proleptic Gregorian calendar.
#include "win32/time.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

// Converts between calendar records, 64-bit tick counts and formatted dates. A calendar record is
// checked first, turned into ticks by Ticks, moved between UTC and local time by Shift, and
// rebuilt by FromTicks; file times enter and leave through Join and Split. The machine's offset
// and short date picture are read from the current environment at each use, while the current time
// comes from system_clock. GetLocalTime builds on GetSystemTime, and GetDateFormatW falls back on
// GetLocalTime when no date is given. Results are computed in full before the caller's record is
// written.
constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerMinute = 60 * 1000 * kTicksPerMillisecond;
constexpr std::int64_t kTicksPerDay = 24 * 60 * kTicksPerMinute;
// The platform refuses file times with the top bit set.
constexpr std::uint64_t kLastTick = 0x7FFFFFFFFFFFFFFFull;
constexpr WORD kFirstYear = 1601;
constexpr WORD kLastYear = 30827;

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1 to 12, since it indexes the table directly.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1 January 1970 of a civil date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // is the last day of its year. This must happen before the era is taken.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0 for March, 31
  // for April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days, and 719468 is the day count from 1 March of year 0 to 1
  // January 1970. For 1 January 1601: era 4, day of era 306, so 584388 + 306 - 719468 = -134774.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. For z = -134774 the shifted count is 584694, which gives era 4,
// day of era 306, year of era 0 and March-based month 10, so day 1, month 1, and year 1600 + 1 =
// 1601.
void CivilFromDays(std::int64_t z, int& year, unsigned& month, unsigned& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year even on the
  // last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Equals -134774; subtracting it turns a 1970-based day count into a 1601-based one.
const std::int64_t kEpochDays = DaysFromCivil(1601, 1, 1);

bool IsValidDate(const SYSTEMTIME& t) {
  // The month range is tested before DaysInMonth is called, because that call uses the month as an
  // index.
  return t.wYear >= kFirstYear && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 &&
         t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

// wDayOfWeek is not checked, and Ticks does not read it either; a second of 60 is refused.
bool IsValid(const SYSTEMTIME& t) {
  return IsValidDate(t) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

// Expects a record that passed IsValid. The end of year 30827 still lies below kLastTick, so the
// signed product cannot overflow.
std::uint64_t Ticks(const SYSTEMTIME& t) {
  const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kEpochDays;
  const std::int64_t ms =
      ((std::int64_t{t.wHour} * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
  return static_cast<std::uint64_t>(days * kTicksPerDay + ms * kTicksPerMillisecond);
}

std::optional<SYSTEMTIME> FromTicks(std::uint64_t ticks) {
  // With the top bit clear, the cast to a signed value below keeps the number unchanged.
  if (ticks > kLastTick) return std::nullopt;
  const auto value = static_cast<std::int64_t>(ticks);
  const std::int64_t days = value / kTicksPerDay;
  // Anything finer than a millisecond is dropped here, so a file time turned into a SYSTEMTIME and
  // back may come out smaller.
  std::int64_t rest = (value % kTicksPerDay) / kTicksPerMillisecond;
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days + kEpochDays, year, month, day);
  // The tick range reaches into year 30828, which IsValidDate refuses, so this test is needed
  // besides the one on kLastTick.
  if (year > kLastYear) return std::nullopt;
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
  t.wMilliseconds = static_cast<WORD>(rest % 1000);
  rest /= 1000;
  t.wSecond = static_cast<WORD>(rest % 60);
  rest /= 60;
  t.wMinute = static_cast<WORD>(rest % 60);
  t.wHour = static_cast<WORD>(rest / 60);
  return t;
}

std::uint64_t Join(const FILETIME& t) {
  return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

FILETIME Split(std::uint64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// `ticks` moved by `minutes`, or nothing when that leaves the platform's range.
std::optional<std::uint64_t> Shift(std::uint64_t ticks, std::int64_t minutes) {
  if (ticks > kLastTick) return std::nullopt;
  const std::int64_t moved = static_cast<std::int64_t>(ticks) + minutes * kTicksPerMinute;
  // A negative count would be a time before 1601; tick 0 moved by -60 minutes ends here.
  if (moved < 0) return std::nullopt;
  return static_cast<std::uint64_t>(moved);
}

std::int64_t MachineOffset() { return vq::CurrentEnvironment().system.utcOffsetMinutes; }

// Returns false so that the BOOL entry points can set the error and leave in one statement.
bool Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Pads with zeros but never cuts: 5 at width 2 gives "05", 12 at width 1 gives "12".
std::u16string Number(unsigned value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return vq::Utf8ToUtf16(digits);
}

// Expects a valid date, since the month indexes kMonthNames. The picture "dddd, MMMM d, yyyy" with
// 5 March 2024 gives "Tuesday, March 5, 2024".
std::u16string FormatDate(const SYSTEMTIME& date, std::u16string_view picture) {
  const std::int64_t days = DaysFromCivil(date.wYear, date.wMonth, date.wDay);
  // Dates before 1970 give a negative remainder; adding 11 (Thursday's index 4 plus 7) keeps the
  // index positive. For 1 January 1601, -134774 % 7 is -3, and (-3 + 11) % 7 = 1, Monday.
  const auto weekday = static_cast<size_t>(((days % 7) + 11) % 7);  // 1 January 1970: Thursday
  std::u16string out;
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // Quoted text is copied as it stands; a doubled quote is one quote, and a quote left
      // open runs to the end.
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != u'\'') {
          out += picture[i];
        } else if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
          out += u'\'';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      // The index already stands past the quoted text, so the run step below must be skipped.
      continue;
    }
    // The length of a run of equal letters picks the form: d, dd, ddd and dddd give 5, 05, Tue and
    // Tuesday.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == u'd') {
      if (run == 1) out += Number(date.wDay, 1);
      if (run == 2) out += Number(date.wDay, 2);
      if (run == 3) out += vq::Utf8ToUtf16(std::string(kDayNames[weekday], 3));
      if (run >= 4) out += vq::Utf8ToUtf16(kDayNames[weekday]);
    } else if (c == u'M') {
      if (run == 1) out += Number(date.wMonth, 1);
      if (run == 2) out += Number(date.wMonth, 2);
      if (run == 3) out += vq::Utf8ToUtf16(std::string(kMonthNames[date.wMonth - 1], 3));
      if (run >= 4) out += vq::Utf8ToUtf16(kMonthNames[date.wMonth - 1]);
    } else if (c == u'y') {
      if (run == 1) out += Number(date.wYear % 100, 1);
      if (run == 2) out += Number(date.wYear % 100, 2);
      if (run >= 3) out += Number(date.wYear, 4);
    } else {
      // Letters are matched by case, so D or m is copied like punctuation.
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

bool IsMachineLocale(LCID locale) {
  return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
         locale == GetUserDefaultLCID();
}

}  // namespace

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
  if (zone == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(zone, 0, sizeof *zone);
  // Bias is what must be added to local time to reach UTC, hence the opposite sign: an offset of
  // +60 minutes gives -60. The zeroed rest describes a zone without daylight saving time.
  zone->Bias = static_cast<LONG>(-MachineOffset());
  return TIME_ZONE_ID_UNKNOWN;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                     LPSYSTEMTIME local) {
  if (universal == nullptr || local == nullptr || !IsValid(*universal)) return Fail();
  // A given zone counts only through Bias and StandardBias; its daylight fields are not read.
  const std::int64_t offset = zone == nullptr
                                  ? MachineOffset()
                                  : -(std::int64_t{zone->Bias} + std::int64_t{zone->StandardBias});
  const std::optional<std::uint64_t> ticks = Shift(Ticks(*universal), offset);
  const std::optional<SYSTEMTIME> result = ticks ? FromTicks(*ticks) : std::nullopt;
  if (!result) return Fail();
  *local = *result;
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  if (systemTime == nullptr || fileTime == nullptr || !IsValid(*systemTime)) return Fail();
  *fileTime = Split(Ticks(*systemTime));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || systemTime == nullptr) return Fail();
  const std::optional<SYSTEMTIME> result = FromTicks(Join(*fileTime));
  if (!result) return Fail();
  *systemTime = *result;
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr) return Fail();
  // Works on the raw tick count, so digits below a millisecond survive, unlike in a trip through
  // SYSTEMTIME.
  const std::optional<std::uint64_t> ticks = Shift(Join(*fileTime), MachineOffset());
  if (!ticks) return Fail();
  *localFileTime = Split(*ticks);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (localFileTime == nullptr || fileTime == nullptr) return Fail();
  const std::optional<std::uint64_t> ticks = Shift(Join(*localFileTime), -MachineOffset());
  if (!ticks) return Fail();
  *fileTime = Split(*ticks);
  return TRUE;
}

void GetSystemTime(LPSYSTEMTIME systemTime) {
  if (systemTime == nullptr) return;
  using namespace std::chrono;
  const std::int64_t ms =
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t since1601 =
      ms * kTicksPerMillisecond - kEpochDays * kTicksPerDay;  // kEpochDays is negative
  // There is no way to report failure, so a clock outside the range yields Monday, 1 January 1601,
  // midnight.
  const std::optional<SYSTEMTIME> now =
      since1601 < 0 ? std::nullopt : FromTicks(static_cast<std::uint64_t>(since1601));
  *systemTime = now.value_or(SYSTEMTIME{kFirstYear, 1, 1, 1, 0, 0, 0, 0});
}

void GetLocalTime(LPSYSTEMTIME systemTime) {
  if (systemTime == nullptr) return;
  SYSTEMTIME universal;
  GetSystemTime(&universal);
  // If the offset leads out of the range, the UTC time is answered instead.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, systemTime)) *systemTime = universal;
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer,
                   int units) {
  constexpr DWORD kKnownFlags =
      LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | DATE_SHORTDATE | DATE_LONGDATE;
  constexpr DWORD kFormats = DATE_SHORTDATE | DATE_LONGDATE;
  if (units < 0 || (buffer == nullptr && units != 0) || !IsMachineLocale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The two format flags exclude each other, and a picture excludes both. With neither flag nor
  // picture the short date is used.
  if ((flags & ~kKnownFlags) != 0 || (flags & kFormats) == kFormats ||
      (picture != nullptr && (flags & kFormats) != 0)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Declared outside the branch because date may point to it until the end of the call.
  SYSTEMTIME today;
  if (date == nullptr) {
    GetLocalTime(&today);
    date = &today;
  }
  // Only the date part is checked, so odd time fields do not stop the formatting.
  if (!IsValidDate(*date)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    std::u16string format;
    if (picture != nullptr) {
      format.assign(picture, WideLength(picture));
    } else if ((flags & DATE_LONGDATE) != 0) {
      format = u"dddd, MMMM d, yyyy";
    } else {
      format = vq::Utf8ToUtf16(vq::CurrentEnvironment().system.shortDate);
    }
    const std::u16string text = FormatDate(*date, format);
    const auto needed = static_cast<int>(text.size() + 1);
    // The size query comes before the size comparison, which would otherwise refuse it; the count
    // includes the NUL.
    if (units == 0) return needed;
    if (units < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return needed;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
