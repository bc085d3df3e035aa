/*
 * Drives the code that turns a document name, a user name or a submission time into the short
 * names sent to the printer as PJL. Three routes are checked: building a job name straight into a
 * buffer, preparing both names in the pdev, and command callback 5, which writes the USERNAME and
 * JOBNAME lines to the spool. The simulated machine supplies the job record, locale and logon,
 * while devmode and pdev fields choose the branch taken. Those settings are shared, so each must
 * be in place before the call that reads it.
 */
#include "jobcontrol/StorageNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin/PluginFixture.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/text.h"

namespace vq::test {
namespace {

constexpr PCWSTR k7Bit = u"7bitEncoding";
constexpr PCWSTR kUtf8 = u"UTF8";
constexpr std::int32_t kEncodingUtf8 = 1;

class StorageNamesTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // 5 March 2007, 09:30:07 UTC, in a month/day/year locale on UTC.
    machine().job.submitted = SYSTEMTIME{2007, 3, 1, 5, 9, 30, 7, 0};
    machine().system.shortDate = "M/d/yyyy";
    machine().system.utcOffsetMinutes = 0;
    PublishAndEnable();
    pdev()->jobId = static_cast<std::int32_t>(machine().job.id);
    // Drops whatever enabling the device left in the spool, so that later comparisons see only
    // what the test itself causes.
    device_->spool().Clear();
  }

  static Environment& machine() { return CurrentEnvironment(); }

  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(device_->privateDevmode().data(), value);
  }

  std::string JobName(const char16_t* document, PCWSTR encoding = k7Bit, DWORD jobId = 1) {
    WCHAR name[kPjlNameUnits];
    MakeJobNameFromDocument(devobj()->hPrinter, jobId, document, name, encoding);
    return Utf16ToUtf8(name);
  }

  std::string UserName() { return Utf16ToUtf8(pdev()->pjlUserName); }
  std::string PreparedJobName() { return Utf16ToUtf8(pdev()->pjlJobName); }

  void SetDocumentName(const char16_t* name) {
    StringCchCopyW(pdev()->documentName, kDocumentNameUnits, name);
  }

  // Empties the spool first, so the result is the output of this one call. S_OK is expected even
  // where the callback writes nothing.
  std::string Callback5() {
    device_->spool().Clear();
    INT result = 0;
    EXPECT_EQ(plugin_->CommandCallback(devobj(), 5, 0, nullptr, &result), S_OK);
    return Spool();
  }
};

TEST_F(StorageNamesTest, JobNameFromDocumentName) {
  struct Case {
    const char16_t* document;
    PCWSTR encoding;
    const char* expected;
  };
  // Results hold at most 16 units. "Microsoft Word - C:\Docs\Budget 2007.doc" first loses its
  // 17-unit prefix; the 23 units left are still too long, so the folders go too and 15 remain.
  // Slash and backslash both end a folder. A quote is replaced by a tilde under either encoding
  // shown here, a slash only under UTF-8.
  const Case cases[] = {
      {u"Microsoft Word - Quarterly results.doc", k7Bit, "Quarterly result"},
      {u"Microsoft Word - ", k7Bit, "Microsoft Word -"},               // 17 units keep their prefix
      {u"microsoft word - quarterly.doc", k7Bit, "microsoft word -"},  // prefixes are exact
      {u"iGrafx Image Something long.igx", k7Bit, "Something long.i"},
      {u"Microsoft Word - C:\\Docs\\Budget 2007.doc", k7Bit, "Budget 2007.doc"},
      {u"C:\\Data\\Reports\\2007\\Summary-Q1.txt", k7Bit, "Summary-Q1.txt"},
      {u"reports/2007/march/summary.txt", k7Bit, "summary.txt"},
      {u"C:\\Users\\me/Documents\\Letter.doc", k7Bit, "Letter.doc"},
      {u"C:\\a\\b.txt", k7Bit, "C:\\a\\b.txt"},  // short names keep their folders
      {u"Q1/Q2", kUtf8, "Q1~Q2"},
      {u"Say \"hi\"", k7Bit, "Say ~hi~"},
      {u"M\u00fcller", k7Bit, "M~ller"},
  };
  for (const Case& c : cases) EXPECT_EQ(JobName(c.document, c.encoding), c.expected);
}

TEST_F(StorageNamesTest, JobNameFromSubmissionTimeWithoutDocumentName) {
  EXPECT_EQ(JobName(u""), "03/05/2007 09:30");
  EXPECT_EQ(JobName(nullptr), "03/05/2007 09:30");
  EXPECT_EQ(JobName(u"\x01\x02"), "03/05/2007 09:30") << "a name that filters to nothing";
  // The timestamp passes through the same filter as a document name, so its slashes turn into
  // tildes under UTF-8.
  EXPECT_EQ(JobName(u"", kUtf8), "03~05~2007 09:30");

  struct Locale {
    const char* shortDate;
    int utcOffsetMinutes;
    const char* expected;
  };
  // The locale's pattern decides the order of the fields and the digits of the year, but the
  // separator is a slash and day and month are padded to two digits. The offset is added to the
  // UTC time and can change the date: 09:30 less 600 minutes is 23:30 on the day before.
  const Locale locales[] = {
      {"dd.MM.yyyy", 0, "05/03/2007 09:30"}, {"d.M.yyyy", 0, "05/03/2007 09:30"},
      {"yyyy-MM-dd", 0, "2007/03/05 09:30"}, {"M/d/yy", 0, "03/05/07 09:30"},
      {"M/d/yyyy", 90, "03/05/2007 11:00"},  {"M/d/yyyy", -600, "03/04/2007 23:30"},
  };
  for (const Locale& locale : locales) {
    machine().system.shortDate = locale.shortDate;
    machine().system.utcOffsetMinutes = locale.utcOffsetMinutes;
    EXPECT_EQ(JobName(u""), locale.expected) << locale.shortDate;
  }
}

// The submission time comes from the job record, so without a record there is nothing to build a
// name from. Job id 0, an id that matches no job and a null printer handle all end in the fixed
// name.
TEST_F(StorageNamesTest, JobNameIsUntitledWithoutJobRecord) {
  EXPECT_EQ(JobName(u"", k7Bit, 0), "UNTITLED");
  EXPECT_EQ(JobName(u"", k7Bit, machine().job.id + 1), "UNTITLED");
  WCHAR name[kPjlNameUnits];
  // Called directly because the JobName helper passes the device's own printer handle.
  MakeJobNameFromDocument(nullptr, 1, u"", name, k7Bit);
  EXPECT_EQ(Utf16ToUtf8(name), "UNTITLED");
}

TEST_F(StorageNamesTest, PreparedUserNameFromLogon) {
  struct Case {
    const char* logon;
    std::int32_t encoding;
    const char* expected;
  };
  const Case cases[] = {
      {"alice", 0, "alice"},          {"averyveryverylongusername", 0, "averyveryverylon"},
      {"\x01\x02", 0, "UNTITLED"},    {"", 0, "UNTITLED"},
      {"M\xc3\xbcller", 0, "M~ller"}, {"M\xc3\xbcller", kEncodingUtf8, "M\xc3\xbcller"},
  };
  // The cases share one pdev, so each call must also overwrite the name left by the case before
  // it: "UNTITLED" has to replace "averyveryverylon", the 16 units kept of a longer logon.
  for (const Case& c : cases) {
    machine().system.userName = c.logon;
    pdev()->pjlEncoding = c.encoding;
    ASSERT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
    EXPECT_EQ(UserName(), c.expected) << c.logon;
  }
  EXPECT_EQ(PreparedJobName(), "") << "no retention, no job name";
}

TEST_F(StorageNamesTest, PreparedNamesForRetainedJob) {
  Set<devmode::kRetentionMode>(1);
  ASSERT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Microsoft Word - Quarterly results.doc"));
  EXPECT_EQ(PreparedJobName(), "Quarterly result");
  // The second call finds "Quarterly result" still in the pdev and must replace it, this time with
  // the submission time because the document name is empty.
  ASSERT_TRUE(PrepareStorageNames(devobj(), pdev(), u""));
  EXPECT_EQ(PreparedJobName(), "03/05/2007 09:30");
}

TEST_F(StorageNamesTest, EnteredUserName) {
  Set<devmode::kUseCustomUserName>(1);
  Set<devmode::kRetentionMode>(1);
  auto& record = device_->privateDevmode();
  // The entered text is 17 units long, one more than a name holds, so the final "r" is lost in
  // both results below.
  SetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(
      record.data(), u"Bob \"the\" builder");
  ASSERT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
  EXPECT_EQ(UserName(), "Bob ~the~ builde");
  EXPECT_EQ(PreparedJobName(), "Report.doc");

  // With an entered job name the user name goes as entered and no job name is made.
  Set<devmode::kUseCustomJobName>(1);
  // Clears the "Report.doc" left by the previous call; otherwise an untouched field could not be
  // told from one that was filled again.
  pdev()->pjlJobName[0] = 0;
  ASSERT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
  EXPECT_EQ(UserName(), "Bob \"the\" builde");
  EXPECT_EQ(PreparedJobName(), "");

  // A field that fills all its units without a NUL is read no further.
  for (size_t i = 0; i < devmode::kJobStorageNameUnits; ++i) {
    // The record is addressed by byte offset, hence two bytes for each UTF-16 unit. The loop
    // covers the whole field, so no terminator from the earlier text survives.
    devmode_bytes::Store16(record.data() + devmode::kJobStorageUserName + 2 * i, u'A');
  }
  ASSERT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
  EXPECT_EQ(UserName(), std::string(16, 'A'));
}

// A missing job or printer counts as success and leaves both names empty, although a logon and a
// retention mode are set. A missing private devmode is a failure with an error code.
TEST_F(StorageNamesTest, PrepareLeavesNamesAloneWithoutJob) {
  machine().system.userName = "alice";
  Set<devmode::kRetentionMode>(1);
  pdev()->jobId = 0;
  EXPECT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
  // Restores the job id so that the null printer handle is the only reason left for doing nothing.
  pdev()->jobId = 1;
  HANDLE printer = devobj()->hPrinter;
  devobj()->hPrinter = nullptr;
  EXPECT_TRUE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
  devobj()->hPrinter = printer;
  EXPECT_EQ(UserName(), "");
  EXPECT_EQ(PreparedJobName(), "");

  PVOID privateDevmode = devobj()->pOEMDM;
  devobj()->pOEMDM = nullptr;
  // Clears the last error so that the code checked below must come from this call.
  SetLastError(0);
  EXPECT_FALSE(PrepareStorageNames(devobj(), pdev(), u"Report.doc"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  devobj()->pOEMDM = privateDevmode;
}

// Adds what callback 5 needs to write its lines: the override option, a user in the job record and
// a document name in the pdev. The user here is the job's, not the logon name that the preparing
// tests set.
class UserAndJobNamesTest : public StorageNamesTest {
 protected:
  void SetUp() override {
    StorageNamesTest::SetUp();
    job_.description.features["VQJobByJobOverride"] = "jbjo";
    machine().job.user = "alice";
    SetDocumentName(u"Report.doc");
  }
};

TEST_F(UserAndJobNamesTest, LinesDependOnRetention) {
  struct Case {
    const char* name;
    std::int32_t feature;
    std::int32_t installed;
    std::int32_t mode;
    const char* expected;
  };
  // The three fields act together. With mode 2 and feature 0, an installed retention unit drops
  // only the JOBNAME line, and clearing the installed flag brings that line back. With feature 1
  // installed, mode 4 suppresses both lines and mode 0 keeps both.
  const Case cases[] = {
      {"no retention", 0, 0, 0,
       "@PJL SET USERNAME=\"alice\"\r\n@PJL SET JOBNAME=\"Report.doc\"\r\n"},
      {"retention installed, mode off", 1, 1, 0,
       "@PJL SET USERNAME=\"alice\"\r\n@PJL SET JOBNAME=\"Report.doc\"\r\n"},
      {"retention installed, stored job", 1, 1, 4, ""},
      {"retention feature of another kind", 2, 1, 0, ""},
      {"retention chosen without the feature", 0, 1, 2, "@PJL SET USERNAME=\"alice\"\r\n"},
      {"retention chosen, not installed", 0, 0, 2,
       "@PJL SET USERNAME=\"alice\"\r\n@PJL SET JOBNAME=\"Report.doc\"\r\n"},
  };
  // Each case sets all three fields, so nothing carries over from the one before.
  for (const Case& c : cases) {
    Set<devmode::kJobRetentionFeature>(c.feature);
    Set<devmode::kJobRetentionInstalled>(c.installed);
    Set<devmode::kRetentionMode>(c.mode);
    EXPECT_EQ(Callback5(), c.expected) << c.name;
  }
}

TEST_F(UserAndJobNamesTest, NothingWithoutTheOverrideOption) {
  job_.description.features["VQJobByJobOverride"] = "NONE";
  EXPECT_EQ(Callback5(), "");
}

TEST_F(UserAndJobNamesTest, TextIsFilteredAndSentAsUtf8) {
  machine().job.user = "J\xc3\xbcrgen";
  SetDocumentName(u"Say \"hi\" \u00fcber");
  EXPECT_EQ(Callback5(), "@PJL SET USERNAME=\"J~rgen\"\r\n@PJL SET JOBNAME=\"Say ~hi~ ~ber\"\r\n");
  EXPECT_EQ(Utf16ToUtf8(pdev()->documentName), "Say ~hi~ ~ber") << "filtered in place";

  pdev()->pjlEncoding = kEncodingUtf8;
  // The earlier call rewrote the stored document name with tildes, so a fresh one is needed to
  // show that UTF-8 keeps the umlaut and replaces only the slash.
  SetDocumentName(u"\u00fcber Q1/Q2");
  // The literal is split after \xbc because a hex escape takes in every hex digit that follows,
  // and the "be" of "ber" would count as such.
  EXPECT_EQ(Callback5(),
            "@PJL SET USERNAME=\"J\xc3\xbcrgen\"\r\n@PJL SET JOBNAME=\"\xc3\xbc"
            "ber Q1~Q2\"\r\n");
}

TEST_F(UserAndJobNamesTest, UserFallbacks) {
  // Without a job record the prepared name stands in.
  StringCchCopyW(pdev()->pjlUserName, kPjlNameUnits, u"prepared");
  pdev()->jobId = 0;
  EXPECT_EQ(Callback5(), "@PJL SET USERNAME=\"prepared\"\r\n@PJL SET JOBNAME=\"Report.doc\"\r\n");

  // A user that filters to nothing takes the driver's string, or UNTITLED without it.
  pdev()->jobId = 1;
  // The pdev still holds "prepared", but that name is used only when there is no job record. Here
  // the record exists and its user filters to nothing, so the fallback is a different one.
  machine().job.user = "\x01";
  machine().driver.strings = {{0x0409, {{174, "Unknown user"}}}};
  EXPECT_EQ(Callback5(),
            "@PJL SET USERNAME=\"Unknown user\"\r\n@PJL SET JOBNAME=\"Report.doc\"\r\n");
  // String 174 is still defined; changing the dependent files alone makes the driver's string
  // unavailable.
  machine().driver.dependentFiles = {"QRNREN.DLL"};
  EXPECT_EQ(Callback5(), "@PJL SET USERNAME=\"UNTITLED\"\r\n@PJL SET JOBNAME=\"Report.doc\"\r\n");
}

// A user too long for the piece gives way: its line keeps the closing quote and line end, and
// the job's name line follows whole, within the 999 bytes of a piece.
TEST_F(UserAndJobNamesTest, LongUserIsCutToKeepTheLinesWhole) {
  machine().job.user = std::string(1200, 'u');
  const std::string written = Callback5();
  const std::string jobLine = "@PJL SET JOBNAME=\"Report.doc\"\r\n";
  EXPECT_EQ(written, "@PJL SET USERNAME=\"" + std::string(999 - 19 - 3 - jobLine.size(), 'u') +
                         "\"\r\n" + jobLine);
  EXPECT_EQ(written.size(), 999u);
}

}  // namespace
}  // namespace vq::test
