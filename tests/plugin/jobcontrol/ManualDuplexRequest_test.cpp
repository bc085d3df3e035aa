/*
 * Tests how a manual-duplex request updates the PDEV and, when a dialog is wanted, becomes a
 * record for the event library's VDisplayDialog. The orientation is stored first, because it helps
 * decide whether back sides are turned, and that choice together with two devmode words picks the
 * six dialog values in the record's tail. RecordDialog is registered as the library's export and
 * copies what it receives into file-level variables that the tests read afterwards. Those
 * variables and the export outlive a test, so SetUp and TearDown reset them.
 */
#include "jobcontrol/ManualDuplexRequest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jobcontrol/ManualDuplexRecord.h"
#include "plugin/PluginFixture.h"
#include "vector/DocumentHooks.h"
#include "win32/modules.h"
#include "win32/text.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get32(const BYTE* bytes, size_t offset) {
  return devmode_bytes::Load32(bytes + offset);
}

// Converts the field to UTF-8 so that tests can compare it with narrow literals; an empty result
// means that the field starts with a NUL.
std::string PathField(const Bytes& record, size_t offset) {
  return Utf16ToUtf8(devmode_bytes::LoadText16(record.data() + offset, mdrecord::kPathUnits));
}

// A request for a job of `orientation`, with or without the dialog.
Bytes Request(std::int16_t orientation, std::uint32_t dialogWanted, std::uint32_t multiPage = 0,
              std::uint32_t simplex = 0) {
  // The 0xEE filling makes a read from a wrong place show up as a wrong value. Bytes 26 and 27
  // keep it, so the orientation must be read as 16 bits. The last word starts at 44 and ends at
  // 48, the size of the request.
  Bytes request(kManualDuplexRequestSize, 0xEE);
  devmode_bytes::Store16(request.data() + 24, static_cast<std::uint16_t>(orientation));
  devmode_bytes::Store32(request.data() + 32, dialogWanted);
  devmode_bytes::Store32(request.data() + 40, multiPage);
  devmode_bytes::Store32(request.data() + 44, simplex);
  return request;
}

// What the event library's dialog was handed, call by call, and the library handle it found
// loaded (one reference of its own taken while it ran).
std::vector<Bytes> dialogRecords;
HMODULE dialogLibrary = nullptr;

// The record arrives by value and is gone when the call returns, so its bytes are copied. Only the
// first call takes a library reference, because TearDown releases just one; later calls add
// records but no references.
void RecordDialog(ManualDuplexDialogRecord record) {
  dialogRecords.emplace_back(record.bytes, record.bytes + sizeof record.bytes);
  if (dialogLibrary == nullptr) dialogLibrary = LoadLibraryExW(u"QRNEVT.DLL", nullptr, 0);
}

// The members are public because the lambdas in NoDialogUnlessEverythingIsThere reach them through
// a ManualDuplexTest reference, which would not compile with protected members.
class ManualDuplexTest : public PluginTest {
 public:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    dialogRecords.clear();
    dialogLibrary = nullptr;
    ArrangeJob();
  }

  // Kept apart from SetUp so that a table test can call it before each case and undo what the case
  // before took away, such as the library, its export or a dialog value.
  void ArrangeJob() {
    CurrentEnvironment().driver.eventLibrary = true;
    SetModuleExport("QRNEVT.DLL", "VDisplayDialog",
                    reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RecordDialog)));
    // A manual-duplex job whose dialog values are all there: value 101 + i at position i.
    Set<devmode::kManualDuplexSetting>(1);
    // The values differ, so each one tells its position: 109 can only come from position 8. They
    // are also nonzero, since a zero among the chosen values holds back the dialog.
    for (size_t i = 0; i < devmode::kManualDuplexDialogValuesCount; ++i) {
      devmode_bytes::Store32(Devmode() + devmode::kManualDuplexDialogValues + 4 * i,
                             static_cast<std::uint32_t>(101 + i));
    }
    pdev()->manualDuplexModal = 1;
    pdev()->manualDuplexNotOddFirst = 1;
    // Starts at 1 so that a request that clears it can be told from one that leaves it alone.
    pdev()->useInitialOrientation = 1;
  }

  // The dialog's reference is released here unless the test has already done so;
  // DialogGetsTheWholeRecord sets the handle to null for that reason.
  void TearDown() override {
    SetModuleExport("QRNEVT.DLL", "VDisplayDialog", nullptr);
    if (dialogLibrary != nullptr) FreeLibrary(dialogLibrary);
    PluginTest::TearDown();
  }

  std::uint8_t* Devmode() { return device_->privateDevmode().data(); }
  template <size_t offset>
  void Set(std::int32_t value) {
    SetDevmodeInt32<offset>(Devmode(), value);
  }

  bool Ask(const Bytes& request) { return Ask(request.data(), request.size()); }
  // Takes pointer and size separately so that a test can pass a null pointer or a size that
  // differs from the buffer's.
  bool Ask(const BYTE* input, size_t size) {
    return RequestManualDuplex(input, static_cast<ULONG>(size), pdev(), Devmode(),
                               devobj()->hPrinter);
  }

  // The six dialog values of a record's tail.
  static std::vector<std::uint32_t> Values(const BYTE* record) {
    std::vector<std::uint32_t> values;
    for (size_t i = 0; i < mdrecord::kDialogValueCount; ++i) {
      values.push_back(Get32(record, mdrecord::kDialogValues + 4 * i));
    }
    return values;
  }
};

TEST_F(ManualDuplexTest, BackSideRotationByOrientationFlipAndLayout) {
  struct Case {
    std::int16_t orientation;
    std::int32_t flip;
    std::int32_t pagesPerSheetIndex;  // 1 one-up, 2 two-up, 3 four-up, 4 six-up
    std::int32_t singlePageLayout;
    bool expected;
  };
  // In the one-up rows, portrait without a flip turns the back side, while adding the flip or
  // using landscape does not. Two-up gives the opposite answer for the same orientation and flip,
  // so portrait without a flip is not turned. The four-up and six-up rows are all turned. The
  // single-page layout makes the two-up rows answer like one-up and leaves the four-up and six-up
  // rows as they were. An orientation other than portrait or landscape gives false.
  const Case cases[] = {
      {DMORIENT_PORTRAIT, 0, 1, 0, true},
      {DMORIENT_PORTRAIT, 0, 2, 0, false},
      {DMORIENT_PORTRAIT, 0, 3, 0, true},
      {DMORIENT_PORTRAIT, 1, 1, 0, false},
      {DMORIENT_PORTRAIT, 1, 2, 0, true},
      {DMORIENT_PORTRAIT, 1, 4, 0, true},
      {DMORIENT_LANDSCAPE, 0, 1, 0, false},
      {DMORIENT_LANDSCAPE, 0, 2, 0, true},
      {DMORIENT_LANDSCAPE, 0, 4, 0, true},
      {DMORIENT_LANDSCAPE, 1, 3, 0, true},
      {DMORIENT_LANDSCAPE, 1, 2, 0, false},
      {DMORIENT_PORTRAIT, 1, 2, 1, false},
      {DMORIENT_LANDSCAPE, 0, 2, 1, false},
      {DMORIENT_LANDSCAPE, 0, 4, 1, true},
      {DMORIENT_PORTRAIT, 0, 3, 1, true},
      {0, 0, 1, 0, false},
      {3, 1, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "orientation " << c.orientation << " flip " << c.flip << " n-up code "
                 << c.pagesPerSheetIndex << " single " << c.singlePageLayout);
    pdev()->orientationForDuplex = c.orientation;
    Set<devmode::kBackSideFlip>(c.flip);
    Set<devmode::kPagesPerSheetIndex>(c.pagesPerSheetIndex);
    Set<devmode::kSinglePageLayout>(c.singlePageLayout);
    EXPECT_EQ(BackSideRotation(*pdev(), Devmode()), c.expected);
  }
  EXPECT_FALSE(BackSideRotation(*pdev(), nullptr));
}

TEST_F(ManualDuplexTest, TailTakesOnePairOfEachTable) {
  struct Case {
    std::int32_t select;
    std::int32_t select2;
    bool rotation;
    std::vector<std::uint32_t> expected;
  };
  // The values form three tables of eight, starting at 101, 109 and 117. Each table gives one
  // pair, which starts 4 places in for the alternate set plus 2 for turned back sides. With select
  // 1 and no turn the offset is 4, giving 105 and 106, 113 and 114, 121 and 122. With select2 7
  // and a turn it is 6, giving 107 and 108 and so on.
  const Case cases[] = {
      {0, 0, false, {101, 102, 109, 110, 117, 118}}, {0, 0, true, {103, 104, 111, 112, 119, 120}},
      {1, 0, false, {105, 106, 113, 114, 121, 122}}, {0, 7, true, {107, 108, 115, 116, 123, 124}},
      {2, 0, false, {101, 102, 109, 110, 117, 118}},  // only 1 selects the alternate set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.select << " " << c.select2 << " " << c.rotation);
    Set<devmode::kManualDuplexSetSelect>(c.select);
    Set<devmode::kManualDuplexSetSelect2>(c.select2);
    Bytes record(kManualDuplexRecordSize, 0xAB);
    FillManualDuplexRecordTail(record.data(), c.rotation, *pdev(), Devmode());
    EXPECT_EQ(Values(record.data()), c.expected);
    EXPECT_EQ(Get32(record.data(), mdrecord::kManualDuplexFlag), 1u);
    EXPECT_EQ(Get32(record.data(), mdrecord::kModal), 1u);
    EXPECT_EQ(Get32(record.data(), mdrecord::kNotOddFirst), 1u);
    EXPECT_EQ(record[kManualDuplexRecordTail - 1], 0xAB) << "the paths are not the tail's";
  }
}

TEST_F(ManualDuplexTest, TailIsZeroWithoutManualDuplex) {
  // The PDEV's active flag is enough by itself, even with the devmode setting at 0. Without that
  // flag the setting must be exactly 1: both 0 and 2 give a tail of zeros, although the modal and
  // not-odd-first fields of the PDEV are still set.
  pdev()->manualDuplexActive = 1;
  Set<devmode::kManualDuplexSetting>(0);
  Bytes record(kManualDuplexRecordSize, 0xAB);
  FillManualDuplexRecordTail(record.data(), false, *pdev(), Devmode());
  EXPECT_EQ(Get32(record.data(), mdrecord::kManualDuplexFlag), 1u) << "active in the PDEV";

  for (std::int32_t setting : {0, 2}) {
    pdev()->manualDuplexActive = 0;
    Set<devmode::kManualDuplexSetting>(setting);
    Bytes empty(kManualDuplexRecordSize, 0xAB);
    FillManualDuplexRecordTail(empty.data(), true, *pdev(), Devmode());
    EXPECT_EQ(Bytes(empty.begin() + kManualDuplexRecordTail, empty.end()), Bytes(36, 0)) << setting;
    EXPECT_EQ(empty[kManualDuplexRecordTail - 1], 0xAB);
  }
}

TEST_F(ManualDuplexTest, DialogGetsTheWholeRecord) {
  pdev()->manualDuplexRotate = 1;
  // Portrait one-up without a flip would turn the back sides. If the record were built before the
  // request's landscape is stored, its values would start at 103 instead of 101.
  pdev()->orientationForDuplex = DMORIENT_PORTRAIT;
  Set<devmode::kPagesPerSheetIndex>(1);
  EXPECT_TRUE(Ask(Request(DMORIENT_LANDSCAPE, 1)));
  EXPECT_EQ(pdev()->orientationForDuplex, DMORIENT_LANDSCAPE);
  EXPECT_EQ(pdev()->useInitialOrientation, 0);
  ASSERT_EQ(dialogRecords.size(), 1u);
  const Bytes& record = dialogRecords.front();
  EXPECT_EQ(PathField(record, mdrecord::kStringLibraryPath), "C:\\VQ\\DRIVER\\QRNSTR.DLL");
  EXPECT_EQ(PathField(record, mdrecord::kHelpPath), "C:\\TEMP\\QRNHENXY.HLP");
  // Landscape, one-up, no flip: the back sides are not turned, whatever the PDEV held before.
  EXPECT_EQ(Values(record.data()), (std::vector<std::uint32_t>{101, 102, 109, 110, 117, 118}));
  EXPECT_EQ(Get32(record.data(), mdrecord::kManualDuplexFlag), 1u);
  EXPECT_EQ(Get32(record.data(), mdrecord::kModal), 1u);
  EXPECT_EQ(Get32(record.data(), mdrecord::kNotOddFirst), 1u);

  // The turn counts only where the feature asks for turned back sides.
  dialogRecords.clear();
  EXPECT_TRUE(Ask(Request(DMORIENT_PORTRAIT, 1)));
  ASSERT_EQ(dialogRecords.size(), 1u);
  EXPECT_EQ(Values(dialogRecords.front().data()),
            (std::vector<std::uint32_t>{103, 104, 111, 112, 119, 120}));
  // BackSideRotation still answers true for this job, but with manualDuplexRotate cleared the
  // record goes back to the unturned pair that starts with 101.
  pdev()->manualDuplexRotate = 0;
  dialogRecords.clear();
  EXPECT_TRUE(Ask(Request(DMORIENT_PORTRAIT, 1)));
  ASSERT_EQ(dialogRecords.size(), 1u);
  EXPECT_EQ(Values(dialogRecords.front().data())[0], 101u);

  // The request let go of the event library: only the dialog's own reference is left.
  ASSERT_NE(dialogLibrary, nullptr);
  // The exchange leaves null behind, so TearDown does not free the handle a second time. After
  // this FreeLibrary the module must be gone; a reference kept by any of the three requests would
  // still hold it loaded.
  HMODULE library = std::exchange(dialogLibrary, nullptr);
  FreeLibrary(library);
  EXPECT_TRUE(LoadedModulePath(library).empty());
}

TEST_F(ManualDuplexTest, NoDialogUnlessEverythingIsThere) {
  struct Case {
    const char* name;
    void (*arrange)(ManualDuplexTest&);
    std::int32_t useInitialOrientation;  // afterwards
  };
  // Only the first row leaves useInitialOrientation at 1. The flag is cleared as soon as a dialog
  // is wanted, even if none can be shown, and the orientation is taken in every row.
  const Case cases[] = {
      {"dialog not wanted", nullptr, 1},
      {"not modal", [](ManualDuplexTest& t) { t.pdev()->manualDuplexModal = 0; }, 0},
      {"modal 2", [](ManualDuplexTest& t) { t.pdev()->manualDuplexModal = 2; }, 0},
      {"no event library",
       [](ManualDuplexTest&) { CurrentEnvironment().driver.eventLibrary = false; }, 0},
      {"no dialog entry",
       [](ManualDuplexTest&) { SetModuleExport("QRNEVT.DLL", "VDisplayDialog", nullptr); }, 0},
      {"manual duplex not in effect",
       [](ManualDuplexTest& t) { t.Set<devmode::kManualDuplexSetting>(0); }, 0},
      {"a zero value",
       [](ManualDuplexTest& t) {
         // Position 17 holds 118, the last of the unturned values 101, 102, 109, 110, 117 and 118.
         // One zero among the chosen six is enough to hold back the dialog.
         devmode_bytes::Store32(t.Devmode() + devmode::kManualDuplexDialogValues + 4 * 17, 0);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrangeJob();
    if (c.arrange != nullptr) c.arrange(*this);
    EXPECT_TRUE(Ask(Request(DMORIENT_LANDSCAPE, c.arrange != nullptr ? 1 : 0)));
    EXPECT_EQ(pdev()->orientationForDuplex, DMORIENT_LANDSCAPE);
    EXPECT_EQ(pdev()->useInitialOrientation, c.useInitialOrientation);
    EXPECT_TRUE(dialogRecords.empty());
  }
}

TEST_F(ManualDuplexTest, RequestsOfAnotherSizeAreIgnored) {
  pdev()->orientationForDuplex = DMORIENT_PORTRAIT;
  // The calls below return true even when the request is ignored, so only the PDEV and
  // dialogRecords show that nothing was done. The sizes tried are one byte too many, one too few
  // and zero, followed by a null input and a null PDEV.
  Bytes longer = Request(DMORIENT_LANDSCAPE, 1);
  longer.push_back(0);
  const Bytes request = Request(DMORIENT_LANDSCAPE, 1);
  EXPECT_TRUE(Ask(longer));
  EXPECT_TRUE(Ask(request.data(), request.size() - 1));
  EXPECT_TRUE(Ask(request.data(), 0));
  EXPECT_TRUE(Ask(nullptr, kManualDuplexRequestSize));
  EXPECT_TRUE(RequestManualDuplex(request.data(), 48, nullptr, Devmode(), devobj()->hPrinter));
  EXPECT_EQ(pdev()->orientationForDuplex, DMORIENT_PORTRAIT);
  EXPECT_EQ(pdev()->useInitialOrientation, 1);
  EXPECT_TRUE(dialogRecords.empty());

  // Without the private devmode the orientation is still taken, but there is no record.
  EXPECT_TRUE(RequestManualDuplex(request.data(), 48, pdev(), nullptr, devobj()->hPrinter));
  EXPECT_EQ(pdev()->orientationForDuplex, DMORIENT_LANDSCAPE);
  EXPECT_TRUE(dialogRecords.empty());
}

TEST_F(ManualDuplexTest, PathsThatDoNotFitTheirFieldsStayEmpty) {
  // A temporary directory that leaves the help path 257 units long, which the 256-unit field
  // cannot hold with its NUL; and a driver directory the sibling path cannot hold.
  CurrentEnvironment().system.tempPath = "C:\\" + std::string(241, 'T') + "\\";
  EXPECT_TRUE(Ask(Request(DMORIENT_PORTRAIT, 1)));
  ASSERT_EQ(dialogRecords.size(), 1u);
  EXPECT_EQ(PathField(dialogRecords[0], mdrecord::kHelpPath), "");
  EXPECT_EQ(PathField(dialogRecords[0], mdrecord::kStringLibraryPath),
            "C:\\VQ\\DRIVER\\QRNSTR.DLL");

  // The help path is now 3 + 239 + 1 + 12 = 255 units, the longest that fits with its NUL. The
  // driver directory has 253 units, and "\\QRNSTR.DLL" adds 11 to make 264, which is too long. An
  // empty path does not hold back the dialog.
  CurrentEnvironment().system.tempPath = "C:\\" + std::string(239, 'T') + "\\";
  CurrentEnvironment().driver.directory = "C:\\" + std::string(250, 'D');
  EXPECT_TRUE(Ask(Request(DMORIENT_PORTRAIT, 1)));
  ASSERT_EQ(dialogRecords.size(), 2u);
  EXPECT_EQ(PathField(dialogRecords[1], mdrecord::kHelpPath).size(), 255u);
  EXPECT_EQ(PathField(dialogRecords[1], mdrecord::kStringLibraryPath), "");
  // Whatever the fields hold, each ends inside itself.
  for (const Bytes& record : dialogRecords) {
    // Unit 255 is the last of each field. The 255-unit help path has its NUL exactly there, so a
    // copy one unit longer would fail this check.
    for (size_t field : {mdrecord::kStringLibraryPath, mdrecord::kHelpPath}) {
      EXPECT_EQ(devmode_bytes::Load16(record.data() + field + 2 * (mdrecord::kPathUnits - 1)), 0u);
    }
  }
}

// Through the Escape hook, which keeps the request's last two words in the PDEV first.
TEST_F(ManualDuplexTest, EscapeWithoutDialogOnlyUpdatesThePdev) {
  Bytes request = Request(DMORIENT_LANDSCAPE, 0, 1, 1);
  RenderPdev expected;
  // A byte copy takes any padding along as well, which the memcmp below needs; a member-wise copy
  // could leave padding bytes that differ.
  std::memcpy(&expected, pdev(), sizeof expected);
  EXPECT_EQ(Escape(device_->surface(), kEscapeManualDuplex, static_cast<ULONG>(request.size()),
                   request.data(), 0, nullptr),
            1u);
  EXPECT_EQ(pdev()->orientationForDuplex, DMORIENT_LANDSCAPE);
  EXPECT_EQ(pdev()->multiPageSetting, 1);
  EXPECT_EQ(pdev()->simplexNoManualDuplex, 1);
  expected.orientationForDuplex = DMORIENT_LANDSCAPE;
  expected.multiPageSetting = 1;
  expected.simplexNoManualDuplex = 1;
  EXPECT_EQ(std::memcmp(&expected, pdev(), sizeof expected), 0) << "nothing else changed";
  EXPECT_TRUE(dialogRecords.empty());
}

}  // namespace
}  // namespace vq::test
