// The job-storage request (private escape 3900): the record that tells the settings user
// interface whether to show its job-storage dialog.
#include "jobcontrol/JobStorageRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ddi/escapes.h"
#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

using namespace std::string_literals;
namespace field = storage_request;

// The job counter lives under this machine-wide key and the dialog setting under the per-user
// kUserKey, so a test can erase one and leave the other in place.
constexpr char kCounterKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\tolvek";
// The same GUID is spelled out at the end of kUserKey. SetUp publishes it as the printer's
// VQRestrictedUserGuid, and the dialog setting is looked up under the key that ends in it, so the
// two constants must change together.
constexpr char16_t kUserId[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr char kUserKey[] =
    "HKEY_CURRENT_USER\\Software\\Corvane\\{6B29FC40-CA47-1067-B31D-00DD010662DA}";
// Four marker bytes read as 0xABABABAB in either byte order, so a 32-bit field that still equals
// kUntouched was not written. No value expected in the record may equal it.
constexpr std::uint8_t kFill = 0xAB;
constexpr std::uint32_t kUntouched = 0xABABABAB;
constexpr std::int32_t kEncoding7Bit = 2;

// Gives a REG_SZ of five single-byte characters padded with zeros: "99" becomes '9', '9', 0, 0, 0.
// The copy does not grow the vector, so `digits` may hold at most five characters.
StoredValue Counter(const std::string& digits) {
  StoredValue value{REG_SZ, std::vector<std::uint8_t>(5, 0), true};
  std::copy(digits.begin(), digits.end(), value.data.begin());
  return value;
}

// Stores each UTF-16 unit low byte first and ends with a two-byte NUL, so u"A" gives the bytes 41
// 00 00 00.
StoredValue WideText(std::u16string_view text) {
  StoredValue stored{REG_SZ, {}};
  for (char16_t unit : text) {
    stored.data.push_back(static_cast<std::uint8_t>(unit));
    stored.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  stored.data.insert(stored.data.end(), {0, 0});
  return stored;
}

// A stored job on a printer with job retention, for a restricted user whose preset asks for the
// dialog; the caller's buffer is filled with a marker so that untouched fields show.
class JobStorageRequestTest : public PluginTest {
 protected:
  // The base set-up and PublishAndEnable come first because the setters below write through the
  // device's PDEV and private devmode. The counter starts at 99 so that a single step shows the
  // wrap.
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    pdev()->pjlEncoding = kEncoding7Bit;
    Set<devmode::kJobRetentionInstalled>(1);
    Set<devmode::kRetentionMode>(4);
    Set<devmode::kJobStorageExtra>(0x1234);
    SetText<devmode::kJobStorageUserName>(u"Ann");
    SetText<devmode::kJobStorageJobName>(u"Budget");
    CurrentEnvironment().printer.dataEx["VQPresetRoot"]["VQRestrictedUserGuid"] = WideText(kUserId);
    SetShowDialog(1);
    CurrentEnvironment().registry[kCounterKey]["iJobCount"] = Counter("99");
  }

  // Set and SetText write to the same memory that Request hands to RequestJobStorage, so a test
  // also sees what the request changes in the devmode.
  void* devmode() { return device_->privateDevmode().data(); }
  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(devmode(), value);
  }
  template <size_t offset>
  void SetText(std::u16string_view text) {
    SetDevmodeText16<offset, devmode::kJobStorageNameUnits>(devmode(), text);
  }
  static void SetShowDialog(std::uint8_t value) {
    CurrentEnvironment().registry[kUserKey]["ShowJobStorageDlg"] = StoredValue{REG_BINARY, {value}};
  }

  // The record the request leaves in a marked buffer of `size` bytes.
  std::vector<std::uint8_t> Request(size_t size = kJobStorageRequestSize, ULONG expected = 1) {
    // Each call starts from a newly marked buffer, so nothing carries over from an earlier
    // request. The return value is checked with a non-fatal expectation, and the record comes back
    // even when that check fails.
    std::vector<std::uint8_t> record(size, kFill);
    EXPECT_EQ(
        RequestJobStorage(record.data(), record.size(), pdev(), devmode(), devobj()->hPrinter),
        expected);
    return record;
  }

  static std::uint32_t At(const std::vector<std::uint8_t>& record, size_t offset) {
    return devmode_bytes::Load32(record.data() + offset);
  }
  static std::u16string NameAt(const std::vector<std::uint8_t>& record, size_t offset) {
    return devmode_bytes::LoadText16(record.data() + offset, field::kNameUnits);
  }
  // Returns the padding too, so expected values need the `s` suffix to keep their NULs. SetUp
  // creates entries through the same index operators, so whether the key exists has to be asked
  // with contains().
  static std::string StoredCounter() {
    const auto& data = CurrentEnvironment().registry[kCounterKey]["iJobCount"].data;
    return std::string(data.begin(), data.end());
  }
};

TEST_F(JobStorageRequestTest, RequestsTheDialogOnce) {
  Set<devmode::kUseCustomJobName>(1);
  const std::vector<std::uint8_t> record = Request();
  EXPECT_EQ(At(record, field::kShowDialog), 1u);
  EXPECT_EQ(NameAt(record, field::kUserName), u"Ann");
  EXPECT_EQ(NameAt(record, field::kJobName), u"Budget");
  // Byte 33 of the field is the high byte of unit 16. The NUL of "Budget" is at bytes 12 and 13,
  // so a zero here shows that the clearing goes on well past the text.
  EXPECT_EQ(record[field::kJobName + 2 * 16 + 1], 0) << "the name field is cleared behind its NUL";
  EXPECT_EQ(At(record, field::kPjlEncoding), 2u);
  EXPECT_EQ(At(record, field::kUseCustomJobName), 1u);
  EXPECT_EQ(At(record, field::kJobStorageExtra), 0x1234u);
  EXPECT_EQ(At(record, field::kDuplicateJobOffered), kUntouched);
  EXPECT_EQ(At(record, field::kDuplicateJobAppend), kUntouched);
  EXPECT_EQ(At(record, field::kJobNameNumbering), kUntouched);
  EXPECT_EQ(At(record, field::kJobCount), kUntouched);
  EXPECT_EQ(pdev()->storageRequestShown, 1);

  // storageRequestShown is now 1, so this request writes 0 to the dialog field and leaves the
  // names alone, although every setting still asks for the dialog.
  const std::vector<std::uint8_t> again = Request();
  EXPECT_EQ(At(again, field::kShowDialog), 0u) << "a second request for the device context";
  EXPECT_EQ(At(again, field::kUserName), kUntouched);
}

TEST_F(JobStorageRequestTest, NoDialog) {
  struct Case {
    const char* name;
    std::int32_t installed;
    std::int32_t mode;
    std::optional<std::uint8_t> setting;  // absent: no restricted user, so no setting
  };
  const Case cases[] = {
      {"setting 0", 1, 4, 0},
      {"setting unreadable", 1, 4, std::nullopt},
      {"retention off", 1, 0, 1},
      {"retention not installed", 0, 4, 1},
  };
  for (const Case& c : cases) {
    // A latch left at 1 would by itself turn the dialog off, as the second request in
    // RequestsTheDialogOnce shows, so each case starts as a first request.
    pdev()->storageRequestShown = 0;
    Set<devmode::kJobRetentionInstalled>(c.installed);
    Set<devmode::kRetentionMode>(c.mode);
    if (c.setting) {
      SetShowDialog(*c.setting);
    } else {
      // This removes VQRestrictedUserGuid, and without it there is no user key in which to look
      // for the setting.
      CurrentEnvironment().printer.dataEx.clear();
    }
    const std::vector<std::uint8_t> record = Request();
    EXPECT_EQ(At(record, field::kShowDialog), 0u) << c.name;
    EXPECT_EQ(At(record, field::kUserName), kUntouched) << c.name;
    EXPECT_EQ(pdev()->storageRequestShown, 0) << c.name;
  }
}

TEST_F(JobStorageRequestTest, MissingSettingIsCreatedAndAsksForTheDialog) {
  // The GUID is still published here, so the request knows which key to use. It creates the value
  // as the single byte 1 and asks for the dialog.
  CurrentEnvironment().registry.erase(kUserKey);
  EXPECT_EQ(At(Request(), field::kShowDialog), 1u);
  EXPECT_EQ(CurrentEnvironment().registry[kUserKey]["ShowJobStorageDlg"].data,
            std::vector<std::uint8_t>{1});
}

// The record gets the counter as it was before the step. The first request reports 99 and stores
// 1, the second reports 1 and stores 2. All five stored bytes are compared, so no digit of the old
// 99 may remain behind the new one.
TEST_F(JobStorageRequestTest, CounterIsReportedAndWrapsToOne) {
  Set<devmode::kJobNameNumbering>(1);
  std::vector<std::uint8_t> record = Request();
  EXPECT_EQ(At(record, field::kJobNameNumbering), 1u);
  EXPECT_EQ(At(record, field::kJobCount), 99u) << "the value before the step";
  EXPECT_EQ(StoredCounter(), "1\0\0\0\0"s);

  record = Request();
  EXPECT_EQ(At(record, field::kJobCount), 1u) << "every request counts, dialog or not";
  EXPECT_EQ(StoredCounter(), "2\0\0\0\0"s);

  struct Case {
    const char* name;
    std::int32_t mode;
    std::int32_t customJobName;
    std::int32_t installed;
  };
  // Each row breaks one of the three conditions for counting: retention mode on, no custom job
  // name, retention installed. Numbering stays on throughout, and the counter must stay at the 2
  // left by the second request.
  const Case unchanged[] = {
      {"custom job name", 4, 1, 1},
      {"retention off", 0, 0, 1},
      {"not installed", 4, 0, 0},
  };
  for (const Case& c : unchanged) {
    Set<devmode::kRetentionMode>(c.mode);
    Set<devmode::kUseCustomJobName>(c.customJobName);
    Set<devmode::kJobRetentionInstalled>(c.installed);
    record = Request();
    EXPECT_EQ(At(record, field::kJobCount), kUntouched) << c.name;
    EXPECT_EQ(StoredCounter(), "2\0\0\0\0"s) << c.name;
  }

  // A counter that cannot be read is neither advanced nor reported.
  Set<devmode::kRetentionMode>(4);
  Set<devmode::kUseCustomJobName>(0);
  Set<devmode::kJobRetentionInstalled>(1);
  CurrentEnvironment().registry.erase(kCounterKey);
  record = Request();
  EXPECT_EQ(At(record, field::kJobNameNumbering), kUntouched);
  EXPECT_EQ(At(record, field::kJobCount), kUntouched);
  // Unlike ShowJobStorageDlg, a missing counter is not created by the request.
  EXPECT_FALSE(CurrentEnvironment().registry.contains(kCounterKey));
}

TEST_F(JobStorageRequestTest, DuplicateJobChoice) {
  struct Case {
    std::int32_t append;
    std::uint32_t written;
  };
  // The offered field is 1 in every row. The append choice is copied only when it is 0 or 1; a 2
  // leaves the caller's bytes in place.
  const Case cases[] = {{1, 1u}, {0, 0u}, {2, kUntouched}};
  Set<devmode::kDuplicateJobEnabled>(1);
  for (const Case& c : cases) {
    pdev()->storageRequestShown = 0;
    Set<devmode::kDuplicateJobAppend>(c.append);
    const std::vector<std::uint8_t> record = Request();
    EXPECT_EQ(At(record, field::kDuplicateJobOffered), 1u) << c.append;
    EXPECT_EQ(At(record, field::kDuplicateJobAppend), c.written) << c.append;
  }
}

// The entered user name is made fit for the printer in the devmode itself, so that the dialog
// and the retention lines agree; the record carries 16 characters of each name.
TEST_F(JobStorageRequestTest, UserNameFilteredInPlaceAndNamesCut) {
  struct Case {
    std::u16string entered;
    std::u16string stored;
    std::u16string recorded;
  };
  // Quotes become tildes, and a name with nothing left becomes UNTITLED. The last name keeps its
  // 21 characters in the devmode, while the record takes the first 16, "A very long user".
  const Case cases[] = {
      {u"Ann \"B\"", u"Ann ~B~", u"Ann ~B~"},
      {u"", u"UNTITLED", u"UNTITLED"},
      {u"\u00e9\u00e9", u"UNTITLED", u"UNTITLED"},  // nothing the 7-bit set carries
      {u"A very long user name", u"A very long user name", u"A very long user"},
  };
  SetText<devmode::kJobStorageJobName>(u"A job name of some length");
  for (const Case& c : cases) {
    pdev()->storageRequestShown = 0;
    SetText<devmode::kJobStorageUserName>(c.entered);
    const std::vector<std::uint8_t> record = Request();
    // The inner parentheses are needed: without them the macro would split its arguments at the
    // comma between the template arguments.
    EXPECT_EQ(
        (DevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(devmode())),
        c.stored);
    EXPECT_EQ(NameAt(record, field::kUserName), c.recorded);
    EXPECT_EQ(NameAt(record, field::kJobName), u"A job name of so");
  }
}

TEST_F(JobStorageRequestTest, ManualDuplexTailUnlessModal) {
  // The manual-duplex record lies at the end of the storage record, so its tail runs from here to
  // record.end(): 36 bytes, nine 32-bit words.
  constexpr size_t kTail = field::kManualDuplexRecord + kManualDuplexRecordTail;
  pdev()->manualDuplexModal = 0;
  std::vector<std::uint8_t> record = Request();
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + kTail, record.end()),
            std::vector<std::uint8_t>(36, 0))
      << "no manual duplex in effect: a zero tail";
  EXPECT_EQ(record[kTail - 1], kFill) << "the record's paths are the caller's";

  pdev()->manualDuplexModal = 1;
  record = Request();
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + kTail, record.end()),
            std::vector<std::uint8_t>(36, kFill));
}

// The record is written into the caller's buffer: one too small for it is refused untouched.
TEST_F(JobStorageRequestTest, RefusesWhatCannotHoldTheRecord) {
  EXPECT_EQ(Request(kJobStorageRequestSize - 1, kEscapeError),
            std::vector<std::uint8_t>(kJobStorageRequestSize - 1, kFill));
  // With the latch still 0, a later request with a large enough buffer can still ask for the
  // dialog.
  EXPECT_EQ(pdev()->storageRequestShown, 0);
  EXPECT_EQ(StoredCounter(), "99\0\0\0"s);
  std::vector<std::uint8_t> record(kJobStorageRequestSize, kFill);
  // The three calls leave out the buffer, the PDEV and the devmode in turn, and each missing
  // pointer alone must give kEscapeError.
  EXPECT_EQ(RequestJobStorage(nullptr, kJobStorageRequestSize, pdev(), devmode(), nullptr),
            kEscapeError);
  EXPECT_EQ(RequestJobStorage(record.data(), record.size(), nullptr, devmode(), nullptr),
            kEscapeError);
  EXPECT_EQ(RequestJobStorage(record.data(), record.size(), pdev(), nullptr, nullptr),
            kEscapeError);
  EXPECT_EQ(record, std::vector<std::uint8_t>(kJobStorageRequestSize, kFill));
}

}  // namespace
}  // namespace vq::test
