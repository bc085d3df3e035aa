// The machine's version, logon name, temporary directory and long paths, with the platform's
// size conventions.
#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

// Tests change the current environment directly, so each one starts from a default one and cannot
// pass its settings on to the next.
class SystemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { vq::ResetEnvironment(vq::Environment{}); }
};

TEST_F(SystemInfoTest, VersionRecordsOfBothSizes) {
  // The four numbers come back as major version, minor version, build and product type;
  // VER_NT_SERVER is 3.
  vq::CurrentEnvironment().system.osVersion = {6, 1, 7601, 3};
  OSVERSIONINFOEXW extended{};
  // The size field must be set before the call, as it tells GetVersionExW which of the two records
  // it was given.
  extended.dwOSVersionInfoSize = sizeof extended;
  // The 'X' shows that the service pack text is overwritten with an empty one and not just left
  // alone.
  extended.szCSDVersion[0] = u'X';
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  EXPECT_EQ(extended.dwMajorVersion, 6u);
  EXPECT_EQ(extended.dwMinorVersion, 1u);
  EXPECT_EQ(extended.dwBuildNumber, 7601u);
  EXPECT_EQ(extended.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(extended.wProductType, VER_NT_SERVER);
  EXPECT_EQ(extended.szCSDVersion[0], u'\0');

  // The plain record must not be written past its end.
  struct {
    OSVERSIONINFOW info;
    BYTE after[8];
  } plain{};
  plain.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  // The extended record is 8 bytes longer than the plain one, so filling it in here by mistake
  // would run into these bytes.
  std::fill(std::begin(plain.after), std::end(plain.after), BYTE{0xAA});
  ASSERT_TRUE(GetVersionExW(&plain.info));
  EXPECT_EQ(plain.info.dwBuildNumber, 7601u);
  EXPECT_EQ(plain.after[4], 0xAA);

  OSVERSIONINFOW wrong{};
  // A size matching neither record is refused, and the version fields stay zero.
  wrong.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW) - 4;
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(wrong.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST_F(SystemInfoTest, UserNameSizesCountTheNul) {
  vq::CurrentEnvironment().system.userName = "jsmith";
  struct Case {
    DWORD units;
    bool buffer;
    BOOL result;
  };
  // "jsmith" needs 7 units with its NUL, so 6 is one short. The count comes back as 7 on success
  // and on failure alike.
  const Case cases[] = {{0, false, FALSE}, {6, true, FALSE}, {7, true, TRUE}, {50, true, TRUE}};
  for (const Case& c : cases) {
    WCHAR name[50] = {u'#'};
    DWORD units = c.units;
    SetLastError(0);
    EXPECT_EQ(GetUserNameW(c.buffer ? name : nullptr, &units), c.result) << c.units;
    EXPECT_EQ(units, 7u) << c.units;
    if (c.result) {
      EXPECT_EQ(vq::Utf16ToUtf8(name), "jsmith");
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
      EXPECT_EQ(name[0], u'#');
    }
  }
  EXPECT_FALSE(GetUserNameW(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemInfoTest, TempAndLongPathsAnswerLengthOrSizeNeeded) {
  WCHAR buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetTempPathW(8, buffer), 9u);  // "C:\TEMP\" needs 9 with its NUL
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(GetTempPathW(0, nullptr), 9u);
  // Success returns the length without the NUL, 8, while a short buffer gets the size needed, 9. A
  // caller tells them apart by comparing the answer with the size it passed.
  EXPECT_EQ(GetTempPathW(9, buffer), 8u);
  EXPECT_EQ(vq::Utf16ToUtf8(buffer), "C:\\TEMP\\");
  vq::CurrentEnvironment().system.tempPath = "D:\\T";
  // The configured path has no trailing backslash; the call adds it, making 5 units out of 4.
  EXPECT_EQ(GetTempPathW(16, buffer), 5u);
  EXPECT_EQ(vq::Utf16ToUtf8(buffer), "D:\\T\\");

  // Expanded in place, as the help path is.
  WCHAR path[32] = u"C:\\TEMP\\QRNHENXY.HLP";
  EXPECT_EQ(GetLongPathNameW(path, path, 32), 20u);
  EXPECT_EQ(vq::Utf16ToUtf8(path), "C:\\TEMP\\QRNHENXY.HLP");
  // The path is 20 units long, so a buffer of 20 lacks room for the NUL and the answer is 21.
  EXPECT_EQ(GetLongPathNameW(path, path, 20), 21u);
  EXPECT_EQ(GetLongPathNameW(nullptr, path, 32), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
