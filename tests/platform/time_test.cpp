// The machine's clock arithmetic: local times across midnight, file times, and date pictures.
#include "win32/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

// The weekday stays 0 whatever the date, so a weekday expected in a result must have been worked
// out by the code under test.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

// Puts every field into one string, so a single comparison covers them all. The number after 'w'
// is the weekday, with 0 for Sunday.
std::string Text(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override { vq::ResetEnvironment(vq::Environment{}); }
};

TEST_F(TimeTest, LocalTimeCrossesMidnightBothWays) {
  struct Case {
    int offset;
    SYSTEMTIME utc;
    const char* local;
  };
  // Offsets are minutes ahead of UTC: 60 moves 23:30:07 to 00:30:07 on the next day. The rows also
  // cross a year's end and step back from 1 March to 29 February in a leap year.
  const Case cases[] = {
      {60, At(2007, 3, 4, 23, 30, 7), "2007-03-05 00:30:07.000 w1"},
      {-300, At(2007, 3, 5, 2, 0, 0), "2007-03-04 21:00:00.000 w0"},
      {60, At(2006, 12, 31, 23, 59, 59), "2007-01-01 00:59:59.000 w1"},
      {-300, At(2008, 3, 1, 4, 59, 0), "2008-02-29 23:59:00.000 w5"},
      {0, At(2007, 3, 5, 9, 30, 7), "2007-03-05 09:30:07.000 w1"},
  };
  for (const Case& c : cases) {
    vq::CurrentEnvironment().system.utcOffsetMinutes = c.offset;
    SYSTEMTIME local{};
    // A null zone selects the machine's own, set through utcOffsetMinutes just above.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local)) << c.local;
    EXPECT_EQ(Text(local), c.local);

    // The file-time route agrees, and comes back to UTC.
    FILETIME utcFile{}, localFile{}, back{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utcFile));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utcFile, &localFile));
    SYSTEMTIME viaFile{};
    ASSERT_TRUE(FileTimeToSystemTime(&localFile, &viaFile));
    EXPECT_EQ(Text(viaFile), c.local);
    ASSERT_TRUE(LocalFileTimeToFileTime(&localFile, &back));
    EXPECT_EQ(back.dwLowDateTime, utcFile.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, utcFile.dwHighDateTime);
  }
  // A zone given by the caller wins over the machine's.
  TIME_ZONE_INFORMATION zone{};
  // Bias is what must be added to local time to get UTC, so its sign is opposite to the offset's:
  // -60 is one hour ahead. The last row left the machine's offset at 0, so the shifted result can
  // only come from this zone.
  zone.Bias = -60;
  const SYSTEMTIME utc = At(2007, 3, 4, 23, 30);
  SYSTEMTIME local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
  EXPECT_EQ(Text(local), "2007-03-05 00:30:00.000 w1");
}

TEST_F(TimeTest, FileTimesCountFrom1601) {
  FILETIME file{};
  const SYSTEMTIME unixEpoch = At(1970, 1, 1);
  ASSERT_TRUE(SystemTimeToFileTime(&unixEpoch, &file));
  // File times count units of 100 nanoseconds; 1601 to 1970 is 11644473600 seconds, times ten
  // million. The high half is widened before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  EXPECT_EQ((ULONGLONG{file.dwHighDateTime} << 32) | file.dwLowDateTime, 116444736000000000ull);
  file = {0, 0};
  SYSTEMTIME t{};
  ASSERT_TRUE(FileTimeToSystemTime(&file, &t));
  EXPECT_EQ(Text(t), "1601-01-01 00:00:00.000 w1");

  // In turn: 29 February outside a leap year, month 13, a year before 1601, day 0 and hour 24.
  // Text prints the raw fields in the failure message.
  for (const SYSTEMTIME& bad :
       {At(2007, 2, 29), At(2007, 13, 1), At(1600, 12, 31), At(2007, 1, 0), At(2007, 1, 1, 24)}) {
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &file)) << Text(bad);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // This sets the top bit of the 64-bit count, which would be negative as a signed number; such
  // times are refused.
  file = {0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&file, &t));
  // Before 1601 in local time.
  vq::CurrentEnvironment().system.utcOffsetMinutes = -60;
  file = {0, 0};
  // Going back an hour from zero would fall below the start of the count, so the call has to fail
  // and not wrap around to a huge time.
  EXPECT_FALSE(FileTimeToLocalFileTime(&file, &file));
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_TRUE(SystemTimeToFileTime(&now, &file));
}

// Returns the formatted date, or "error" with the last error code, so refusals can be compared as
// text too. The count returned includes the NUL, so even an empty picture gives 1 and stays
// distinct from the 0 of a failure.
std::string Date(const char16_t* picture, const SYSTEMTIME& date, DWORD flags = 0) {
  WCHAR buffer[64];
  const int units = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, picture, buffer, 64);
  if (units == 0) return "error " + std::to_string(GetLastError());
  EXPECT_EQ(units, static_cast<int>(WideLength(buffer) + 1));
  return vq::Utf16ToUtf8(buffer);
}

TEST_F(TimeTest, DatePicturesAndTheShortDate) {
  const SYSTEMTIME date = At(2007, 3, 5);
  vq::CurrentEnvironment().system.shortDate = "M/d/yyyy";
  // Without a picture the machine's short date setting is used, here also with no DATE_SHORTDATE
  // flag.
  EXPECT_EQ(Date(nullptr, date, LOCALE_NOUSEROVERRIDE), "3/5/2007");
  vq::CurrentEnvironment().system.shortDate = "dd.MM.yyyy";
  EXPECT_EQ(Date(nullptr, date, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE), "05.03.2007");

  struct Case {
    const char16_t* picture;
    const char* text;
  };
  // One letter gives the bare number, two pad it, three give the short name and four the full one.
  // Inside quotes letters are literal and a doubled quote stands for one; an unclosed quote runs
  // to the end. "Monday" must come from the date itself, as At leaves the weekday 0.
  const Case cases[] = {
      {u"d dd ddd dddd", "5 05 Mon Monday"},
      {u"M MM MMM MMMM", "3 03 Mar March"},
      {u"y yy yyyy", "7 07 2007"},
      {u"'day' d, 'it''s' yy", "day 5, it's 07"},
      {u"yyyy-MM-dd 'open", "2007-03-05 open"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Date(c.picture, date), c.text) << c.text;
  EXPECT_EQ(Date(u"dddd d MMMM", At(2008, 12, 21)), "Sunday 21 December");
}

TEST_F(TimeTest, DateSizesAndRefusals) {
  const SYSTEMTIME date = At(2007, 3, 5);
  // "05.03.2007" is 10 units, 11 with the NUL, so the buffer of 10 below is one short.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, u"dd.MM.yyyy", nullptr, 0), 11);
  WCHAR buffer[11];
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, u"dd.MM.yyyy", buffer, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, u"dd.MM.yyyy", buffer, 11), 11);

  // Error 1004 is for bad flags: a format flag next to an explicit picture, or short and long date
  // together. Error 87, an invalid parameter, is for a date that does not exist.
  EXPECT_EQ(Date(u"d", date, DATE_SHORTDATE), "error 1004");
  EXPECT_EQ(Date(nullptr, date, DATE_SHORTDATE | DATE_LONGDATE), "error 1004");
  EXPECT_EQ(Date(u"d", At(2007, 2, 30)), "error 87");
  // A locale other than the user default is refused.
  EXPECT_EQ(GetDateFormatW(0x0407, 0, &date, nullptr, buffer, 11), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
