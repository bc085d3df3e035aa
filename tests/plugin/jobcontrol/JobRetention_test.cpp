// Job retention (command callback 4): the inputs it refreshes, whether the printer can hold the
// job, the retention lines and the job counter.
#include "jobcontrol/JobRetention.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "jobcontrol/JobCounter.h"
#include "plugin/PluginFixture.h"
#include "spool.h"
#include "win32/strsafe.h"
#include "win32/text.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

// SetUp, StoredCounter and the counter tests share this path, so a change to the key the code
// under test uses is made here once.
constexpr char kCounterKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\tolvek";
// These two numbers are stored straight into the PDEV's pjlEncoding, bypassing feature parsing, so
// they have to match the values the filter code compares against.
constexpr std::int32_t kEncoding7Bit = 2;
constexpr std::int32_t kEncodingUtf8 = 1;

// The counter as the machine stores it: 8-bit digits padded with NULs to five bytes.
StoredValue Counter(const std::string& digits) {
  // Starting from five zero bytes makes the padding implicit: "5" becomes '5' followed by four
  // NULs. std::copy does not check the size, so digits must be at most five characters long.
  StoredValue value{REG_SZ, std::vector<std::uint8_t>(5, 0), true};
  std::copy(digits.begin(), digits.end(), value.data.begin());
  return value;
}

// Returns all stored bytes, padding included, so expected values need the s suffix: a plain
// "6\0\0\0\0" would be cut at its first NUL. The lookups use find because operator[] would create
// the very entry whose absence is being reported. The two markers tell a missing key from a
// missing value.
std::string StoredCounter() {
  auto& registry = CurrentEnvironment().registry;
  const auto key = registry.find(kCounterKey);
  if (key == registry.end()) return "<no key>";
  const auto value = key->second.find("iJobCount");
  if (value == key->second.end()) return "<no value>";
  return std::string(value->second.data.begin(), value->second.data.end());
}

// A printer with a hard disk that offers every retention option, with a user and an automatic
// job name prepared, so that each test changes only what it is about.
class JobRetentionTest : public PluginTest {
 protected:
  // The device has to be enabled before pdev() is used. Capability 2 is chosen because it does not
  // depend on the option flags (see RetentionPossibleTest), so tests of the written lines need not
  // fill them in.
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    pdev()->pjlEncoding = kEncoding7Bit;
    SetJobName(u"Monthly report");
    Set<devmode::kJobRetentionInstalled>(1);
    Set<devmode::kRetentionCapability>(2);
    Set<devmode::kHardDiskInstalled>(1);
    Set<devmode::kPrinterCode>(2);
    SetText<devmode::kJobStorageUserName>(u"Ann");
    CurrentEnvironment().registry[kCounterKey]["iJobCount"] = Counter("5");
  }

  // Sharing its name with the devmode namespace is harmless: a name in front of :: is looked up
  // among namespaces and types only, so devmode::kPin still reaches the namespace from inside the
  // class.
  void* devmode() { return device_->privateDevmode().data(); }

  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(devmode(), value);
  }
  template <size_t offset>
  std::int32_t Get() {
    return DevmodeInt32<offset>(devmode());
  }
  // The field length is fixed at kJobStorageNameUnits, so this fits the job storage name fields
  // and not text fields of another size.
  template <size_t offset>
  void SetText(std::u16string_view text) {
    SetDevmodeText16<offset, devmode::kJobStorageNameUnits>(devmode(), text);
  }
  void SetJobName(const char16_t* name) { StringCchCopyW(pdev()->pjlJobName, kPjlNameUnits, name); }

  // Callback 4 as the host issues it; answers the bytes written.
  std::string Callback4() {
    // Emptying the spool first makes the answer the output of this one call. retentionSent is not
    // reset here, so a test that wants the lines again has to zero it itself.
    device_->spool().Clear();
    INT result = 0;
    // S_OK is expected even where nothing is written. EXPECT is needed rather than ASSERT, because
    // a failing ASSERT returns without a value and would not compile in a function that returns a
    // string.
    EXPECT_EQ(plugin_->CommandCallback(devobj(), 4, 0, nullptr, &result), S_OK);
    return Spool();
  }
};

// Built from the user and job name that SetUp prepares, in the order the lines must appear. A test
// that changes either name, or turns numbering on, cannot compare with it.
const std::string kNames = "@PJL SET USERNAME=\"Ann\"\r\n@PJL SET JOBNAME=\"Monthly report\"\r\n";

// Mode 0 sends HOLD=OFF without names, and an unknown mode sends nothing at all. Keys are padded
// to four digits, so 42 goes out as 0042. Private jobs send the key although pinEnabled is 0;
// stored jobs send it only when pinEnabled is 1, which is why the case without a PIN carries 1234
// that must not appear.
TEST_F(JobRetentionTest, LinesOfEachMode) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::int32_t printerCode;
    std::int32_t pinEnabled;
    std::int32_t pin;
    std::string expected;
  };
  const Case cases[] = {
      {"off", 0, 2, 0, 0, "@PJL SET HOLD=OFF\r\n"},
      {"proof and hold", 1, 2, 0, 0, "@PJL SET HOLD=PROOF\r\n" + kNames},
      {"proof and hold, model 4", 1, 4, 0, 0, "@PJL SET HOLDJOB=ON\r\n" + kNames},
      {"private, key below 1000", 2, 2, 0, 42,
       "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"0042\"\r\n" + kNames},
      {"private, key 0", 2, 2, 0, 0,
       "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"0000\"\r\n" + kNames},
      {"quick copy", 3, 2, 0, 0, "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PUBLIC\r\n" + kNames},
      {"stored, no PIN", 4, 2, 0, 1234, "@PJL SET HOLD=STORE\r\n" + kNames},
      {"stored, PIN", 4, 2, 1, 7,
       "@PJL SET HOLD=STORE\r\n@PJL SET HOLDTYPE=PRIVATE\r\n@PJL SET HOLDKEY=\"0007\"\r\n" +
           kNames},
      {"unknown mode", 5, 2, 1, 7, ""},
  };
  for (const Case& c : cases) {
    // The lines go out once per device context; without this reset every case after the first
    // written one would answer an empty string.
    pdev()->retentionSent = 0;
    Set<devmode::kRetentionMode>(c.mode);
    Set<devmode::kPrinterCode>(c.printerCode);
    Set<devmode::kPinEnabled>(c.pinEnabled);
    Set<devmode::kPin>(c.pin);
    EXPECT_EQ(Callback4(), c.expected) << c.name;
  }
}

// The hold key goes to the printer in its line and nowhere else the host records.
TEST_F(JobRetentionTest, HoldKeyReachesOnlyTheHoldKeyLine) {
  Set<devmode::kRetentionMode>(2);
  Set<devmode::kPin>(4711);
  // Cleared after the settings are made, so that the search below covers what the callback itself
  // traces.
  trace_.Clear();
  const std::string lines = Callback4();
  EXPECT_NE(lines.find("@PJL SET HOLDKEY=\"4711\"\r\n"), std::string::npos);
  // The first and the last occurrence coincide only if the key appears exactly once.
  EXPECT_EQ(lines.find("4711"), lines.rfind("4711"));
  const std::string trace = trace_.Text();
  EXPECT_EQ(trace.find("4711"), std::string::npos) << trace;
  // The same key as a hex dump of its ASCII characters would show it: 4, 7, 1, 1 are the bytes 34
  // 37 31 31.
  EXPECT_EQ(trace.find("34373131"), std::string::npos) << trace;
}

TEST_F(JobRetentionTest, WrittenOncePerDeviceContextAndOnlyWhenInstalled) {
  Set<devmode::kRetentionMode>(3);
  // PostScript output together with numbering 1 makes the job eligible for the counter, so the
  // first callback takes it from 5 to 6 and a repeated advance would show as 7.
  Set<devmode::kPdlType>(3);
  Set<devmode::kJobNameNumbering>(1);
  EXPECT_NE(Callback4(), "");
  EXPECT_EQ(pdev()->retentionSent, 1);
  EXPECT_EQ(Callback4(), "") << "a second callback";
  EXPECT_EQ(StoredCounter(), "6\0\0\0\0"s) << "the counter moves for the job once";

  // Retention that is installed in some other sense than 1 writes nothing, and sends nothing
  // that would count as written.
  plugin_->DisablePDEV(devobj());
  // A fresh device context starts with retentionSent at 0. In the old one the flag is already 1,
  // which would suppress the lines whatever the installed value is.
  ASSERT_EQ(Enable(), S_OK);
  Set<devmode::kJobRetentionInstalled>(2);
  EXPECT_EQ(Callback4(), "");
  EXPECT_EQ(pdev()->retentionSent, 0);
}

// With duplicate handling enabled, an active value other than 1 suppresses the whole block, hold
// lines included. When it is not enabled, the append choice is ignored. The extra line follows the
// names, and mode off does not get one.
TEST_F(JobRetentionTest, DuplicateJobHandling) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::int32_t enabled;
    std::int32_t active;
    std::int32_t append;
    std::string expected;
  };
  const std::string quickCopy = "@PJL SET HOLD=ON\r\n@PJL SET HOLDTYPE=PUBLIC\r\n" + kNames;
  const Case cases[] = {
      {"not enabled", 3, 0, 0, 1, quickCopy},
      {"active, append", 3, 1, 1, 1, quickCopy + "@PJL SET DUPLICATEJOB = APPEND\r\n"},
      {"active, replace", 3, 1, 1, 0, quickCopy + "@PJL SET DUPLICATEJOB = REPLACE\r\n"},
      {"active, any other choice replaces", 3, 1, 1, 2,
       quickCopy + "@PJL SET DUPLICATEJOB = REPLACE\r\n"},
      {"active, mode off", 0, 1, 1, 1, "@PJL SET HOLD=OFF\r\n"},
      {"enabled, not active", 3, 1, 0, 1, ""},
      {"enabled, active other than 1", 3, 1, 2, 1, ""},
  };
  for (const Case& c : cases) {
    pdev()->retentionSent = 0;
    Set<devmode::kRetentionMode>(c.mode);
    Set<devmode::kDuplicateJobEnabled>(c.enabled);
    Set<devmode::kDuplicateJobActive>(c.active);
    Set<devmode::kDuplicateJobAppend>(c.append);
    EXPECT_EQ(Callback4(), c.expected) << c.name;
  }
}

// Name and number share 16 bytes: the number keeps at most four digits and the name is cut to what
// remains. For 12 that leaves 14 bytes, for 12345 it sends 1234 after 12 bytes. In the accented
// case the two-byte character would occupy bytes 14 and 15, so it is dropped whole and 13 bytes
// stay. Numbering applies for the value 1 only, and a custom name goes out without a number.
TEST_F(JobRetentionTest, NumberedJobNames) {
  struct Case {
    const char16_t* jobName;
    std::int32_t numbering;
    std::int32_t number;
    std::int32_t customJobName;
    const char* expected;
  };
  const Case cases[] = {
      {u"Monthly report", 1, 7, 0, "Monthly report7"},
      {u"Monthly report", 1, 12, 0, "Monthly report12"},        // exactly 16 bytes
      {u"Sixteen byte nam", 1, 12, 0, "Sixteen byte n12"},      // 16 bytes keep 14
      {u"Sixteen byte nam", 1, 12345, 0, "Sixteen byte1234"},   // at most four digits
      {u"Quarterly rep\u00e9xx", 1, 12, 0, "Quarterly rep12"},  // no half character
      {u"Monthly report", 2, 7, 0, "Monthly report"},
      {u"Monthly report", 0, 7, 0, "Monthly report"},
      {u"Monthly report", 1, 7, 1, "Entered name"},
  };
  SetText<devmode::kJobStorageJobName>(u"Entered name");
  // Under UTF-8 the accented letter stays and takes two bytes, which the half-character case
  // depends on; the 7-bit encoding from SetUp would not keep it.
  pdev()->pjlEncoding = kEncodingUtf8;
  for (const Case& c : cases) {
    pdev()->retentionSent = 0;
    SetJobName(c.jobName);
    Set<devmode::kRetentionMode>(3);
    Set<devmode::kJobNameNumbering>(c.numbering);
    Set<devmode::kJobNameNumber>(c.number);
    Set<devmode::kUseCustomJobName>(c.customJobName);
    const std::string lines = Callback4();
    const std::string line = "@PJL SET JOBNAME=\""s + c.expected + "\"\r\n";
    EXPECT_NE(lines.find(line), std::string::npos) << c.expected << " in " << lines;
  }
}

// A name the user typed goes out filtered for the job's encoding: a quote or a line end would
// otherwise end the PJL string or inject a line of its own. Long names are cut at 50 bytes, on
// a character boundary.
TEST_F(JobRetentionTest, NamesAreFilteredAndCut) {
  Set<devmode::kRetentionMode>(1);
  Set<devmode::kUseCustomJobName>(1);
  SetText<devmode::kJobStorageUserName>(u"Ann \"B\"\r\n@PJL SET HOLD=OFF");
  // 49 one-byte letters plus a two-byte one make 51 bytes, one over the limit, so the cut falls
  // back to 49 rather than keeping half a character.
  SetText<devmode::kJobStorageJobName>(std::u16string(49, u'x') + u"\u00e9\u00e9");
  pdev()->pjlEncoding = kEncodingUtf8;
  EXPECT_EQ(Callback4(),
            "@PJL SET HOLD=PROOF\r\n"
            "@PJL SET USERNAME=\"Ann ~B~~~@PJL SET HOLD=OFF\"\r\n"
            "@PJL SET JOBNAME=\"" +
                std::string(49, 'x') + "\"\r\n");
}

// A count below 99 goes up by one, and 99 or more restarts at 2. Text without digits reads as 0
// and so becomes 1. The whole five-byte value is compared, so digits left over from a longer old
// number would show: 99 must become a 2 followed by four NULs.
TEST_F(JobRetentionTest, CounterAdvancesForPostScriptJobsWithAutomaticNumberedNames) {
  struct Case {
    const char* name;
    std::string before;
    std::int32_t pdlType;
    DWORD osMinor;
    std::int32_t customJobName;
    std::string after;
  };
  const Case cases[] = {
      {"advances", "5", 3, 0, 0, "6\0\0\0\0"s},
      {"wraps to 2", "99", 3, 0, 0, "2\0\0\0\0"s},
      {"past 99 wraps", "150", 3, 0, 0, "2\0\0\0\0"s},
      {"no digits count as 0", "x", 3, 0, 0, "1\0\0\0\0"s},
      {"a negative count steps up", "-5", 3, 0, 0, "-4\0\0\0"s},
      {"98 is the last to step", "98", 3, 0, 0, "99\0\0\0"s},
      {"not PostScript", "5", 1, 0, 0, "5\0\0\0\0"s},
      {"custom job name", "5", 3, 0, 1, "5\0\0\0\0"s},
  };
  for (const Case& c : cases) {
    pdev()->retentionSent = 0;
    CurrentEnvironment().registry[kCounterKey]["iJobCount"] = Counter(c.before);
    Set<devmode::kRetentionMode>(4);
    Set<devmode::kJobNameNumbering>(1);
    Set<devmode::kPdlType>(c.pdlType);
    Set<devmode::kUseCustomJobName>(c.customJobName);
    Callback4();
    EXPECT_EQ(StoredCounter(), c.after) << c.name;
  }

  // Versions 5.1 and 5.2 number the jobs themselves.
  for (DWORD minor : {1u, 2u}) {
    pdev()->retentionSent = 0;
    CurrentEnvironment().system.osVersion = {5, minor, 2600, 1};
    CurrentEnvironment().registry[kCounterKey]["iJobCount"] = Counter("5");
    // The last case of the table left the custom name on, which alone would hold the counter
    // still; turning it off leaves the version as the reason.
    Set<devmode::kUseCustomJobName>(0);
    Callback4();
    EXPECT_EQ(StoredCounter(), "5\0\0\0\0"s) << "5." << minor;
  }

  // A counter that cannot be read is left alone, not created.
  pdev()->retentionSent = 0;
  // Back to the default version, so that the missing value is what stops the counter. clear()
  // empties the key but keeps it, hence the expected marker for a missing value.
  CurrentEnvironment().system.osVersion = {};
  CurrentEnvironment().registry[kCounterKey].clear();
  Callback4();
  EXPECT_EQ(StoredCounter(), "<no value>");
}

// Every device context of the process shares the counter; advances must not be lost.
TEST_F(JobRetentionTest, CounterAdvancesFromThreadsAreNotLost) {
  // Eight threads of twelve steps add up to 96. The total has to stay below 99, or the restart at
  // 2 would hide lost steps.
  CurrentEnvironment().registry[kCounterKey]["iJobCount"] = Counter("0");
  constexpr int kThreads = 8;
  constexpr int kSteps = 12;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      std::int32_t read = 0;
      for (int i = 0; i < kSteps; ++i) AdvanceJobCounter(kJobCounterRestartForRetention, &read);
    });
  }
  // All threads must be finished before the value is read, and destroying a thread that is still
  // joinable would end the process.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(StoredCounter(), "96\0\0\0"s);
}

TEST_F(JobRetentionTest, RefreshReadsTheFeatures) {
  // 7 is neither of the 0 and 1 a feature is turned into, nor the size used in the later steps, so
  // any write to these fields shows.
  Set<devmode::kHardDiskInstalled>(7);
  Set<devmode::kJobRetentionFeature>(7);
  Set<devmode::kInstalledMemory>(7);
  RefreshRetentionInputs(devobj());
  EXPECT_EQ(Get<devmode::kHardDiskInstalled>(), 7) << "absent features change nothing";
  EXPECT_EQ(Get<devmode::kJobRetentionFeature>(), 7);
  EXPECT_EQ(Get<devmode::kInstalledMemory>(), 7);

  job_.description.features = {{"PrinterHardDisk", "installed"},
                               {"JobRetention", "NotInstalled"},
                               {"InstalledMemory", "512MB"}};
  RefreshRetentionInputs(devobj());
  EXPECT_EQ(Get<devmode::kHardDiskInstalled>(), 1);
  EXPECT_EQ(Get<devmode::kJobRetentionFeature>(), 0);
  EXPECT_EQ(Get<devmode::kInstalledMemory>(), 512) << "InstalledMemory when Memory is missing";

  // Each expected value differs from the one the previous refresh left, so a field that is not
  // updated fails. The option words cover True and False in differing case.
  job_.description.features = {
      {"PrinterHardDisk", "False"}, {"JobRetention", "TRUE"}, {"Memory", "64MB"}};
  RefreshRetentionInputs(devobj());
  EXPECT_EQ(Get<devmode::kHardDiskInstalled>(), 0);
  EXPECT_EQ(Get<devmode::kJobRetentionFeature>(), 1);
  EXPECT_EQ(Get<devmode::kInstalledMemory>(), 64);
}

// Where the keyword holds two numbers the last one counts, so 128-256MB gives 256. A hyphen is not
// a minus sign, as S-32MB gives 32. No digits give 0, and a number too large for 32 bits is held
// at INT32_MAX.
TEST(MemoryFromOptionTest, NumberInTheKeyword) {
  struct Case {
    const char16_t* keyword;
    std::int32_t megabytes;
  };
  const Case cases[] = {
      {u"64MB", 64},   {u"128-256MB", 256}, {u"1024", 1024},
      {u"VM48MB", 48}, {u"S-32MB", 32},     {u"M", 0},
      {u"", 0},        {u"None", 0},        {u"99999999999MB", INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryFromOption(c.keyword), c.megabytes) << Utf16ToUtf8(c.keyword);
  }
}

// With a disk, flag 4 at 0 turns quick copy (mode 3) off and flag 0 at 0 turns stored jobs (mode
// 4) off. Private jobs (mode 2) keep their mode although flag 0 is missing.
TEST_F(JobRetentionTest, RefreshTurnsOffQuickCopyAndStoredJobsNotOffered) {
  struct Case {
    std::int32_t mode;
    std::int32_t hardDisk;
    std::int32_t missingFlag;  // index of the flag left 0, or -1
    std::int32_t after;
  };
  const Case cases[] = {
      {3, 1, 4, 0}, {4, 1, 0, 0}, {4, 1, -1, 4},
      {2, 1, 0, 2}, {4, 0, 2, 0},  // without a disk the other set counts
  };
  // Replaces the capability 2 of SetUp, under which the option flags are not needed.
  Set<devmode::kRetentionCapability>(1);
  for (const Case& c : cases) {
    for (size_t i = 0; i < 5; ++i) {
      // The index is cast to a signed type so that -1 matches no flag and leaves all five at 1.
      const std::int32_t flag = static_cast<std::int32_t>(i) == c.missingFlag ? 0 : 1;
      // The flags are consecutive 32-bit values addressed in bytes, hence the byte pointer and the
      // step of 4.
      devmode_bytes::Store32(static_cast<std::uint8_t*>(devmode()) +
                                 (c.hardDisk ? devmode::kRetentionOptionsWithDisk
                                             : devmode::kRetentionOptionsWithoutDisk) +
                                 4 * i,
                             static_cast<std::uint32_t>(flag));
    }
    Set<devmode::kHardDiskInstalled>(c.hardDisk);
    Set<devmode::kRetentionMode>(c.mode);
    RefreshRetentionInputs(devobj());
    EXPECT_EQ(Get<devmode::kRetentionMode>(), c.after) << c.mode << " " << c.missingFlag;
  }
}

// Capability 1 judges by the option flags, 0 needs a hard disk, 2 needs neither, and 3 is refused.
// Memory equal to the amount required is enough: 64 of 64 passes, 65 of 64 does not. A requirement
// of 2 is met by feature 2 and not by 1.
TEST(RetentionPossibleTest, Cases) {
  struct Case {
    const char* name;
    std::int32_t installed;
    std::int32_t capability;
    std::int32_t hardDisk;
    std::vector<std::int32_t> flags;  // of the set that applies
    std::int32_t requirement;
    std::int32_t feature;
    std::int32_t memoryRequired;
    std::int32_t memory;
    bool possible;
  };
  const Case cases[] = {
      {"flags 1,0,0,0", 1, 1, 1, {1, 0, 0, 0, 1}, 0, 0, 0, 64, false},
      {"flags 0,0,0,0", 1, 1, 1, {0, 0, 0, 0, 0}, 0, 0, 0, 64, true},
      {"flags 1,1,0,0", 1, 1, 1, {1, 1, 0, 0, 0}, 0, 0, 0, 64, true},
      {"flags 0,1,0,0", 1, 1, 1, {0, 1, 0, 0, 0}, 0, 0, 0, 64, true},
      {"flags 1,0,0,0 without a disk", 1, 1, 0, {1, 0, 0, 0, 1}, 0, 0, 0, 64, false},
      {"flags 1,1,0,0 without a disk", 1, 1, 0, {1, 1, 0, 0, 0}, 0, 0, 0, 64, true},
      {"capability 1, memory short", 1, 1, 1, {1, 1, 1, 1, 1}, 0, 0, 128, 64, false},
      {"capability 1, requirement met", 1, 1, 1, {1, 1, 0, 0, 0}, 2, 2, 0, 64, true},
      {"capability 1, requirement not met", 1, 1, 1, {1, 1, 0, 0, 0}, 2, 1, 0, 64, false},
      {"capability 0 with a disk", 1, 0, 1, {}, 0, 0, 64, 64, true},
      {"capability 0 without a disk", 1, 0, 0, {}, 0, 0, 0, 64, false},
      {"capability 0, memory short", 1, 0, 1, {}, 0, 0, 65, 64, false},
      {"capability 2", 1, 2, 0, {}, 0, 0, 0, 0, true},
      {"capability 2, memory short", 1, 2, 1, {}, 0, 0, 1, 0, false},
      {"capability 2, requirement not met", 1, 2, 1, {}, 1, 0, 0, 0, false},
      {"capability 3", 1, 3, 1, {}, 0, 0, 0, 64, false},
      {"not installed", 0, 2, 1, {}, 0, 0, 0, 64, false},
  };
  for (const Case& c : cases) {
    // A new record for each case keeps flags written for an earlier one from leaking into cases
    // whose flag list is empty.
    std::vector<std::uint8_t> record = PrivateDevmode(kColorModeMonochrome);
    void* dm = record.data();
    SetDevmodeInt32<devmode::kJobRetentionInstalled>(dm, c.installed);
    SetDevmodeInt32<devmode::kRetentionCapability>(dm, c.capability);
    SetDevmodeInt32<devmode::kHardDiskInstalled>(dm, c.hardDisk);
    SetDevmodeInt32<devmode::kRetentionRequirement>(dm, c.requirement);
    SetDevmodeInt32<devmode::kJobRetentionFeature>(dm, c.feature);
    SetDevmodeInt32<devmode::kRetentionMemoryRequired>(dm, c.memoryRequired);
    SetDevmodeInt32<devmode::kInstalledMemory>(dm, c.memory);
    // The set that does not apply holds the opposite, so that reading the wrong one shows.
    const size_t applies =
        c.hardDisk ? devmode::kRetentionOptionsWithDisk : devmode::kRetentionOptionsWithoutDisk;
    const size_t other =
        c.hardDisk ? devmode::kRetentionOptionsWithoutDisk : devmode::kRetentionOptionsWithDisk;
    for (size_t i = 0; i < c.flags.size(); ++i) {
      devmode_bytes::Store32(record.data() + applies + 4 * i,
                             static_cast<std::uint32_t>(c.flags[i]));
      // For flags 1,0,0,0,1 the other set receives 0,1,1,1,0.
      devmode_bytes::Store32(record.data() + other + 4 * i, c.flags[i] != 0 ? 0u : 1u);
    }
    EXPECT_EQ(RetentionPossible(dm), c.possible) << c.name;
  }
  // A missing record is answered with false instead of being read.
  EXPECT_FALSE(RetentionPossible(nullptr));
}

}  // namespace
}  // namespace vq::test
