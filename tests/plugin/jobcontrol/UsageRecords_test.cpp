/*
 * Pins down the usage checksum and two PJL lines: the device management line from callback 3 and
 * the usage record from callback 10. The fixture sets up one plain job whose record reads
 * 7,9738,4051,00,20,01 with the option LNNAME_7. The tests then vary one source at a time
 * (devmode, job record, system version or port) and expect the matching field to move while the
 * others stay. A text option in the job's features switches each line on, and for the usage record
 * that text also supplies the name field.
 */
#include "jobcontrol/UsageRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jobcontrol/UsageHash.h"
#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

// 0xBB3D for "123456789" is the standard check value of CRC-16/ARC. That checksum starts at 0 and
// a zero byte leaves it there, so a single NUL sums to 0 and is reported as kUsageHashNone, just
// like empty or null text.
TEST(UsageHashTest, IsCrc16ArcWithNoneForEmptyAndZero) {
  struct Case {
    const char* text;
    size_t bytes;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"abc", 3, 0x9738},          {"ABC", 3, 0x4521},
      {"WINWORD.EXE", 11, 0x4051}, {"PC-7", 4, 0x52bc},
      {"123456789", 9, 0xbb3d},    {"PC-7\\x", 4, 0x52bc},  // only the first bytes count
      {"", 0, kUsageHashNone},     {nullptr, 4, kUsageHashNone},
      {"\0", 1, kUsageHashNone},  // a checksum of 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsageHash(c.text, c.bytes), c.expected) << (c.text ? c.text : "(null)");
  }
}

class UsageRecordsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // The third number is the weekday, 1 for Monday, and the fourth is the day of the month.
    machine().job.submitted = SYSTEMTIME{2007, 3, 1, 5, 9, 30, 7, 0};
    machine().job.machine = "\\\\PC-7";
    machine().system.osVersion = {5, 1, 2600, 1};
    // The driver's own print processor on a USB port, one page per sheet at full size, simplex.
    Set<devmode::kScalePercent>(100);
    Set<devmode::kPagesPerSheetIndex>(1);
    // Duplex is kept both in the private record and in the public dmDuplex. Either can raise the
    // duplex flag, so both must say simplex for the baseline flags to be 00.
    SetDevmodeInt16<devmode::kSavedDuplex>(record(), DMDUP_SIMPLEX);
    device_->publicDevmode().dmDuplex = DMDUP_SIMPLEX;
    SetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(record(), u"abc");
    SetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(record(),
                                                                               "winword.exe");
    PublishAndEnable();
    pdev()->jobId = static_cast<std::int32_t>(machine().job.id);
  }

  static Environment& machine() { return CurrentEnvironment(); }
  void* record() { return device_->privateDevmode().data(); }
  // Fields changed after SetUp take effect without enabling again, because the record is built
  // from the devmode when the callback runs.
  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(record(), value);
  }

  std::string Callback(DWORD number) {
    device_->spool().Clear();
    INT result = 0;
    EXPECT_EQ(plugin_->CommandCallback(devobj(), number, 0, nullptr, &result), S_OK);
    return Spool();
  }

  // Sets the option on each call, so an earlier one does not linger. The option has to be in place
  // before callback 10, which writes nothing without it.
  std::string Usage(const std::string& option) {
    job_.description.features["VQSendPJLUsageCmd"] = option;
    return Callback(10);
  }
};

TEST_F(UsageRecordsTest, DeviceManagementLineCarriesTheSubmissionTimeAsAsciiHex) {
  // The second half of the expected hex is the ASCII text 20070305093007, two hex digits for each
  // character. Had the 120 minutes been added, the hour would read 11 and not 09.
  machine().system.utcOffsetMinutes = 120;  // the spooler's UTC time is written unconverted
  job_.description.features["VQBornOnDate"] = "vqbod";
  EXPECT_EQ(Callback(3),
            "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115"
            "3230303730333035303933303037\"\r\n");
}

TEST_F(UsageRecordsTest, DeviceManagementLineNeedsTheFeatureTheJobAndAValidTime) {
  EXPECT_EQ(Callback(3), "");
  job_.description.features["VQBornOnDate"] = "OFF";
  EXPECT_EQ(Callback(3), "");

  // With the feature on from here, the empty results that follow come from the unknown job or the
  // bad time and not from a missing option.
  job_.description.features["VQBornOnDate"] = "VQBOD";
  pdev()->jobId = 99;  // a job the spooler does not know
  EXPECT_EQ(Callback(3), "");

  // A time that would not make fourteen digits writes no date at all.
  pdev()->jobId = static_cast<std::int32_t>(machine().job.id);
  // The four times have month 13, day 0, hour 24 and year 10000. The last would print with five
  // year digits and so make fifteen in all.
  for (const SYSTEMTIME& bad :
       {SYSTEMTIME{2007, 13, 0, 5, 9, 30, 7, 0}, SYSTEMTIME{2007, 3, 0, 0, 9, 30, 7, 0},
        SYSTEMTIME{2007, 3, 0, 5, 24, 0, 0, 0}, SYSTEMTIME{10000, 1, 0, 1, 0, 0, 0, 0}}) {
    machine().job.submitted = bad;
    EXPECT_EQ(Callback(3), "") << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  }

  char small[20];
  EXPECT_FALSE(BuildDeviceManagementRecord(devobj(), small, sizeof small));
  EXPECT_EQ(small[0], 0) << "a cut line is no line";
}

// The user name is hashed as typed, so abc gives 9738 and ABC gives 4521. The application gives
// 4051 in either case, which means its case is folded before hashing.
TEST_F(UsageRecordsTest, UserRecordHashesTheJobStorageUserAndTheApplication) {
  EXPECT_EQ(Usage("LNNAME_7"), "@PJL USAGE = 7,9738,4051,00,20,01\r\n");
  SetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(record(), u"ABC");
  SetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(record(),
                                                                             "WINWORD.EXE");
  EXPECT_EQ(Usage("LNNAME_7"), "@PJL USAGE = 7,4521,4051,00,20,01\r\n");
}

TEST_F(UsageRecordsTest, NameFieldFollowsTheOptionKeyword) {
  struct Case {
    const char* option;
    const char* expected;
  };
  // If LNNAME occurs anywhere in the option, in either case, the record identifies the user, and
  // the name is the text between the first underscore and the next: "lnname_Sales_2" gives Sales.
  // Without an underscore the whole option is the name. Without the keyword the whole option is
  // the name too, but the identifier is the computer's. Commas and line breaks become tildes
  // because they would end a field or the record.
  const Case cases[] = {
      {"LNNAME_7", "@PJL USAGE = 7,9738,"},
      {"lnname_Sales_2", "@PJL USAGE = Sales,9738,"},
      {"LNNAME", "@PJL USAGE = LNNAME,9738,"},
      {"LNNAME_", "@PJL USAGE = ,9738,"},
      {"XLNNAMEX_B", "@PJL USAGE = B,9738,"},
      {"OFFICE_7", "@PJL USAGE = OFFICE_7,52bc,"},  // the computer
      {"A,B\r\nC", "@PJL USAGE = A~B~~C,52bc,"},    // no extra field, no extra line
  };
  for (const Case& c : cases) {
    // Compares just the start of the record, as far as the expected text reaches. The remaining
    // fields have their own tests.
    EXPECT_EQ(Usage(c.option).substr(0, std::strlen(c.expected)), c.expected) << c.option;
  }
}

TEST_F(UsageRecordsTest, ComputerIsTheFirstPartOfTheMachineName) {
  struct Case {
    const char* machine;
    const char* identity;
  };
  // Leading backslashes are skipped and the name ends at the next one. If nothing remains, the
  // field shows the no-hash value ffffffff, which differs from the empty field written when there
  // is no job record.
  const Case cases[] = {
      {"\\\\PC-7", "52bc"}, {"PC-7", "52bc"}, {"\\\\PC-7\\share", "52bc"}, {"\\\\", "ffffffff"}};
  for (const Case& c : cases) {
    machine().job.machine = c.machine;
    EXPECT_EQ(Usage("OFFICE"),
              std::string("@PJL USAGE = OFFICE,") + c.identity + ",4051,00,20,01\r\n")
        << c.machine;
  }
  pdev()->jobId = 99;  // without the job record the computer stays unnamed
  EXPECT_EQ(Usage("OFFICE"), "@PJL USAGE = OFFICE,,4051,00,20,01\r\n");
}

// The identifier counts as many UTF-8 bytes as the name has UTF-16 units, as the statistics
// that compare identifiers expect: "Müller" (six units, seven bytes) hashes "M\xc3\xbclle".
TEST_F(UsageRecordsTest, NonAsciiNamesHashAsManyBytesAsTheyHaveUnits) {
  SetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(record(),
                                                                                u"M\u00fcller");
  EXPECT_EQ(Usage("LNNAME_7"), "@PJL USAGE = 7,6a43,4051,00,20,01\r\n");
  // Empty names still fill their fields. The no-hash value is printed with all eight digits, where
  // a real checksum has four.
  SetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(record(), u"");
  SetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(record(), "");
  EXPECT_EQ(Usage("LNNAME_7"), "@PJL USAGE = 7,ffffffff,ffffffff,00,20,01\r\n");
}

TEST_F(UsageRecordsTest, FlagsDescribeLayoutScalingDuplexAndPoster) {
  struct Case {
    const char* name;
    std::int32_t kind, singlePage, pagesPerSheet, scale, resize;
    short duplex, savedDuplex;
    std::int32_t poster;
    const char* flags;
  };
  // The flags add up in hex: 01 scaled or resized, 02 several pages per sheet, 04 poster, 08
  // duplex, 10 single page layout. "everything" is 01 + 02 + 04 + 08 = 0f. Single page layout
  // drops the resize and duplex bits but keeps scaling, so 90 percent gives 11. Kind 2 reports
  // pages per sheet and duplex, but not scaling or poster, and the kind 3 row reports nothing.
  const Case cases[] = {
      {"plain", 1, 0, 1, 100, 0, 1, 1, 0, "00"},
      {"scaled", 1, 0, 1, 90, 0, 1, 1, 0, "01"},
      {"resized", 1, 0, 1, 100, 1, 1, 1, 0, "01"},
      {"resized single page", 1, 1, 1, 100, 1, 1, 1, 0, "10"},
      {"scaled single page", 1, 1, 1, 90, 1, 1, 1, 0, "11"},
      {"two up", 1, 0, 2, 100, 0, 1, 1, 0, "02"},
      {"two up by WINPRINT", 2, 0, 2, 90, 0, 1, 1, 0, "02"},
      {"two up, other processor", 3, 0, 2, 90, 1, 1, 1, 0, "00"},
      {"duplex", 1, 0, 1, 100, 0, 2, 1, 0, "08"},
      {"saved duplex", 2, 0, 1, 100, 0, 1, 3, 0, "08"},
      {"duplex single page", 1, 1, 1, 100, 0, 2, 2, 0, "10"},
      {"poster", 1, 0, 1, 100, 0, 1, 1, 1, "04"},
      {"poster elsewhere", 2, 0, 1, 100, 0, 1, 1, 1, "00"},
      {"everything", 1, 0, 4, 50, 1, 2, 2, 1, "0f"},
  };
  // Each round writes every input again, so no row inherits a setting from the row before it.
  for (const Case& c : cases) {
    Set<devmode::kPrintProcessorKind>(c.kind);
    Set<devmode::kSinglePageLayout>(c.singlePage);
    Set<devmode::kPagesPerSheetIndex>(c.pagesPerSheet);
    Set<devmode::kScalePercent>(c.scale);
    Set<devmode::kResizeToOtherPaper>(c.resize);
    device_->publicDevmode().dmDuplex = c.duplex;
    SetDevmodeInt16<devmode::kSavedDuplex>(record(), c.savedDuplex);
    pdev()->posterPrinting = c.poster;
    EXPECT_EQ(Usage("LNNAME_7"), std::string("@PJL USAGE = 7,9738,4051,") + c.flags + ",20,01\r\n")
        << c.name;
  }
}

TEST_F(UsageRecordsTest, SystemAndPortFields) {
  struct System {
    DWORD major, minor;
    const char* field;
  };
  // Versions without a code leave the field empty but keep its commas, so the port field does not
  // change position.
  for (const System& s : {System{5, 0, "08"}, System{5, 1, "20"}, System{5, 2, "40"},
                          System{5, 3, ""}, System{6, 1, ""}, System{10, 0, ""}}) {
    machine().system.osVersion = {s.major, s.minor, 1, 1};
    EXPECT_EQ(Usage("LNNAME_7"), std::string("@PJL USAGE = 7,9738,4051,00,") + s.field + ",01\r\n")
        << s.major << "." << s.minor;
  }
  // The loop above ended on version 10.0, whose field is empty. Version 5.1 has to return for the
  // 20 expected below.
  machine().system.osVersion = {5, 1, 2600, 1};
  struct Port {
    const char* port;
    const char* field;
  };
  // LPT and DOT4 ports share code 01 with the fixture's USB port, FILE: has its own code 04, and a
  // path or a network port falls to 02.
  for (const Port& p : {Port{"LPT2:", "01"}, Port{"DOT4_001", "01"}, Port{"FILE:", "04"},
                        Port{"C:\\out.prn", "02"}, Port{"IP_10.0.0.7", "02"}}) {
    machine().printer.port = p.port;
    EXPECT_EQ(Usage("LNNAME_7"), std::string("@PJL USAGE = 7,9738,4051,00,20,") + p.field + "\r\n")
        << p.port;
  }
}

// The record holds at most 119 bytes. A long name gives way, before a character rather than
// inside one, so that the other fields and the line end still reach the printer.
TEST_F(UsageRecordsTest, LongNamesAreCutToKeepTheRecordWhole) {
  const std::string tail = ",52bc,4051,00,20,01\r\n";
  const std::string prefix = "@PJL USAGE = ";
  // The prefix takes 13 bytes and the tail 21, which leaves 85 for the name.
  const size_t room = 119 - prefix.size() - tail.size();

  EXPECT_EQ(Usage(std::string(200, 'N')), prefix + std::string(room, 'N') + tail);

  // Two-byte characters (8-bit text of the code page, UTF-8 in the record): a cut that would
  // split one drops it whole.
  std::string wide = "NN";
  for (int i = 0; i < 100; ++i) wide += "\xe9";  // e with acute in the ANSI code page
  std::string expectedName = "NN";
  while (expectedName.size() + 2 <= room) expectedName += "\xc3\xa9";
  // Two letters and 41 accented characters make 84 bytes. One more character would need 86 of the
  // 85 available, so the record ends up at 118 bytes.
  EXPECT_EQ(Usage(wide), prefix + expectedName + tail);
  EXPECT_LE(Usage(wide).size(), 119u);
}

// A missing feature and an empty option both write nothing, yet the callback still succeeds. The
// builder itself answers a null option or a null device with a null pointer.
TEST_F(UsageRecordsTest, NothingWithoutTheUsageFeature) {
  EXPECT_EQ(Callback(10), "");
  EXPECT_EQ(Usage(""), "");
  EXPECT_EQ(BuildUsageRecord(devobj(), nullptr), nullptr);
  EXPECT_EQ(BuildUsageRecord(nullptr, u"LNNAME_7"), nullptr);
}

}  // namespace
}  // namespace vq::test
