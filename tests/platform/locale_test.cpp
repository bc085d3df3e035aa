// The machine's locale as GetLocaleInfoW answers it.
#include "win32/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

// Checks GetLocaleInfoW and the default locale calls against settings written into the current
// environment. A test starts from a reset machine, changes its country, language or date format,
// and reads them back. Info folds an answer or a failure into one string, so a single table can
// list both.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { vq::ResetEnvironment(vq::Environment{}); }

  static std::string Info(LCID locale, LCTYPE type) {
    WCHAR buffer[80];
    const int units = GetLocaleInfoW(locale, type, buffer, 80);
    if (units == 0) return "error " + std::to_string(GetLastError());
    // The returned length includes the NUL, so the NUL is the last unit counted.
    EXPECT_EQ(buffer[units - 1], u'\0');
    return vq::Utf16ToUtf8(buffer);
  }
};

TEST_F(LocaleTest, AnswersTheMachinesSettings) {
  vq::SystemSettings& system = vq::CurrentEnvironment().system;
  system.country = 358;
  system.langId = 0x040B;
  system.shortDate = "d.M.yyyy";
  struct Case {
    LCID locale;
    LCTYPE type;
    const char* text;
  };
  // The machine's own language number works like the two defaults, and another one is refused with
  // error 87. The language comes as four hex digits in lower case.
  const Case cases[] = {
      {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, "358"},
      {LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, "358"},
      {0x040B, LOCALE_ICOUNTRY, "358"},
      {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, "358"},
      {LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, "040b"},
      {LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "d.M.yyyy"},
      {LOCALE_USER_DEFAULT, 0x1002, "error 1004"},
      {0x0409, LOCALE_ICOUNTRY, "error 87"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Info(c.locale, c.type), c.text) << std::hex << c.locale << " " << c.type;
  }
  EXPECT_EQ(GetUserDefaultLCID(), 0x040Bu);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x040Bu);
}

TEST_F(LocaleTest, SizeQueryAndTooSmallBuffer) {
  vq::CurrentEnvironment().system.country = 49;
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);
  WCHAR buffer[3] = {u'x', u'x', u'x'};
  SetLastError(ERROR_SUCCESS);
  // "49" and its NUL need 3 units; with 2 the call fails and leaves the buffer as it was, with no
  // cut text.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer, 3), u"xxx");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 3), 3);
  // The explicit length brings the NUL into the comparison.
  EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"49\0", 3));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
