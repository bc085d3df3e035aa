// The simulated machine: case-insensitive names and the defaults of a new machine.
#include "environment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// These tests pin down the rules that other tests build on: how names are compared, what a default
// machine holds, and how the current machine is replaced. The comparison is the ordering behind
// the value maps, so two spellings of one name must reach one entry. The default machine is
// checked by sampling its lists and by reading registry data as raw bytes. The last test shows
// that a reset changes contents but keeps the object, so references to it stay good.
TEST(EnvironmentNames, CompareWithoutAsciiCase) {
  const vq::CaseInsensitiveLess less;
  EXPECT_TRUE(less("abc", "ABD"));
  EXPECT_TRUE(less("ABC", "abd"));
  EXPECT_FALSE(less("ABC", "abc"));
  EXPECT_FALSE(less("abc", "ABC"));
  EXPECT_TRUE(less("a", "AB"));
  EXPECT_TRUE(less("z", "_"));  // letters fold to upper case, which sorts before '_'
  // Only ASCII letters fold: other bytes compare as they are, unsigned.
  EXPECT_TRUE(less("\xc9", "\xe9") || less("\xe9", "\xc9"));
  // The folded letter is 0x5A and the other byte 0xE9. Compared as signed characters, 0xE9 would
  // be negative and sort first.
  EXPECT_TRUE(less("z", "\xe9"));

  vq::ValueMap values;
  values["ProductName"].type = vq::REG_SZ;
  EXPECT_EQ(values.count("PRODUCTNAME"), 1u);
  EXPECT_EQ(values.count(std::string_view("productname")), 1u);
  values["PRODUCTNAME"].type = vq::REG_DWORD;  // the same value, not a second one
  EXPECT_EQ(values.size(), 1u);
}

TEST(EnvironmentDefault, DescribesTheStandardMachine) {
  const vq::Environment machine = vq::Environment::Default();
  ASSERT_EQ(machine.printer.forms.size(), 10u);
  EXPECT_EQ(machine.printer.forms[0].name, "Letter");
  EXPECT_EQ(machine.printer.forms[6].name, "B5 (JIS)");
  EXPECT_EQ(machine.printer.forms[9].name, "Envelope DL");
  for (const vq::FormEntry& form : machine.printer.forms) EXPECT_FALSE(form.user) << form.name;
  ASSERT_EQ(machine.printer.papers.size(), 5u);
  EXPECT_EQ(machine.printer.papers[2].id, 9u);
  EXPECT_EQ(machine.printer.papers[2].name, "A4");
  ASSERT_EQ(machine.printer.mediaTypes.size(), 3u);
  EXPECT_EQ(machine.printer.mediaTypes[1].id, 258u);
  EXPECT_EQ(machine.printer.mediaTypes[1].name, "Letterhead");

  EXPECT_EQ(machine.driver.dependentFiles.size(), 4u);
  EXPECT_EQ(machine.driver.versions.at("qrnren.dll"), "17.0.11.2");
  EXPECT_EQ(machine.driver.versions.at("UNIDRV.DLL"), "10.0.19041.1");
  EXPECT_EQ(machine.driver.strings.at(1033).at(174), "Unknown user");
  EXPECT_EQ(machine.system.ansiCodePage, 1252u);

  // The key path and the value name are both spelt in lower case here, while the domain lookup
  // below uses mixed case; both have to succeed.
  const vq::StoredValue& product =
      machine.registry.at("hkey_local_machine\\software\\microsoft\\windows nt\\currentversion")
          .at("productname");
  EXPECT_EQ(product.type, vq::REG_SZ);
  EXPECT_FALSE(product.narrowText);
  // The stored text is UTF-16 with the low byte first, terminator included: 14 characters and the
  // NUL make 30 bytes.
  const std::vector<std::uint8_t> expected = {'W', 0, 'i', 0, 'n', 0, 'd', 0, 'o', 0,
                                              'w', 0, 's', 0, ' ', 0, '1', 0, '0', 0,
                                              ' ', 0, 'P', 0, 'r', 0, 'o', 0, 0,   0};
  EXPECT_EQ(product.data, expected);
  const vq::StoredValue& domain =
      machine.registry
          .at("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon")
          .at("DefaultDomainName");
  EXPECT_EQ(domain.data.size(), 20u);  // "WORKGROUP" and its NUL, two bytes each
}

TEST(EnvironmentDefault, JobIsSubmittedNowInUtc) {
  using namespace std::chrono;
  const SYSTEMTIME submitted = vq::Environment::Default().job.submitted;
  const year_month_day date{year{submitted.wYear}, month{submitted.wMonth}, day{submitted.wDay}};
  // The date has to be valid before sys_days converts it, which is why this stops the test instead
  // of only noting a failure.
  ASSERT_TRUE(date.ok());
  EXPECT_EQ(submitted.wDayOfWeek, weekday{sys_days{date}}.c_encoding());
  const auto stamp = sys_days{date} + hours{submitted.wHour} + minutes{submitted.wMinute} +
                     seconds{submitted.wSecond};
  // system_clock counts in UTC, so a submission time written in local time would be off by the
  // zone's offset, such as 60 minutes, and fall outside the window below.
  const auto distance = system_clock::now() - stamp;
  EXPECT_GE(distance, -minutes{1});
  EXPECT_LE(distance, minutes{10});
  EXPECT_LT(submitted.wMilliseconds, 1000);
}

TEST(EnvironmentCurrent, ResetReplacesTheMachine) {
  vq::Environment& machine = vq::CurrentEnvironment();
  machine.printer.name = "Changed";
  machine.heapFailAt = 5;
  vq::ResetEnvironment();
  EXPECT_EQ(&vq::CurrentEnvironment(), &machine);  // the same object, fresh contents
  EXPECT_EQ(machine.printer.name, "VQ Color Laser");
  EXPECT_EQ(machine.heapFailAt, 0u);
  EXPECT_EQ(machine.printer.forms.size(), 10u);
}

}  // namespace
