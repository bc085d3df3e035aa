/*
 * Checks the decisions taken from values that the spooler and the registry hold: when a duplex job
 * switches to manual duplex because of its paper or media, when the alternate letterhead is turned
 * off, which forms are borderless, and how a per-user preset is read or first created. Tests write
 * raw value bytes into CurrentEnvironment(), call the function, and compare the answer or the
 * devmode and PDEV. For paper, the form list is one step, and the custom-size ranges or the
 * spooler's forms are another; either step can switch the job.
 */
#include "settings/PrinterData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/RenderPdev.h"
#include "environment.h"
#include "plugin/PluginFixture.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/registry.h"
#include "win32/spooler.h"

namespace vq::test {
namespace {

// Stores the four bytes lowest first, whatever the machine's own order: 0x40000001 becomes 01 00
// 00 40.
StoredValue Dword(std::uint32_t value) {
  StoredValue stored{REG_DWORD, {}};
  for (int i = 0; i < 4; ++i) stored.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return stored;
}

// Packs the numbers without gaps or a count, so {5, 1} is 8 bytes; the matching count is a
// separate value.
StoredValue Dwords(const std::vector<std::uint32_t>& values) {
  StoredValue stored{REG_BINARY, {}};
  for (std::uint32_t value : values) {
    for (int i = 0; i < 4; ++i) stored.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  return stored;
}

// Takes any length, which lets a test store a value that is too short, too long or cut within an
// entry.
StoredValue Bytes(std::vector<std::uint8_t> bytes, DWORD type = REG_BINARY) {
  return StoredValue{type, std::move(bytes)};
}

// UTF-16 text, with its NUL unless told otherwise.
StoredValue Text(std::u16string_view text, bool terminated = true) {
  StoredValue stored{REG_SZ, {}};
  for (char16_t unit : text) {
    stored.data.push_back(static_cast<std::uint8_t>(unit));
    stored.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminated) stored.data.insert(stored.data.end(), {0, 0});
  return stored;
}

// A duplex Letter job on a printer whose settings leave manual duplex to the driver: the state
// in which the paper and media decide.
class PrinterDataTest : public ::testing::Test {
 protected:
  // The counts are taken before the test does anything and compared in TearDown, so a block or key
  // left behind, on a failing path too, fails the test that ran it.
  void SetUp() override {
    heapBlocksAtStart_ = LiveHeapBlocks();
    keysAtStart_ = OpenRegistryKeys();
    Reset();
  }

  // A fresh machine and job, for each case of a table.
  void Reset() {
    // A switched job counts as one that already has manual duplex and is not touched again, so
    // without this a table row after a switch would start from the wrong state.
    ResetEnvironment();
    pdev_ = RenderPdev{};
    privateDevmode_ = PrivateDevmode(kColorModeMonochrome);
    publicDevmode_ = DEVMODEW{};
    // Both settings are conditions for a switch: with this one at 0, or with the saved duplex at
    // simplex, neither paper nor media has an effect.
    SetDevmodeInt32<devmode::kManualDuplexCleared>(record(), 1);
    SetDevmodeInt16<devmode::kSavedDuplex>(record(), DMDUP_VERTICAL);
    publicDevmode_.dmPaperSize = DMPAPER_LETTER;
    publicDevmode_.dmPaperWidth = 2159;
    publicDevmode_.dmPaperLength = 2794;
    publicDevmode_.dmMediaType = 257;
    pdev_.alternateLetterhead = 1;
  }

  void TearDown() override {
    EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_) << "heap blocks left behind";
    EXPECT_EQ(OpenRegistryKeys(), keysAtStart_) << "registry keys left open";
  }

  void* record() { return privateDevmode_.data(); }
  static PrinterSettings& printer() { return CurrentEnvironment().printer; }
  static void Data(const std::string& name, StoredValue value) {
    printer().data[name] = std::move(value);
  }

  // Whether the call switched the job to manual duplex; the devmode and the PDEV must agree.
  bool SwitchedByForm() {
    ApplyFormDuplexLimits(&pdev_, record(), &publicDevmode_, MachinePrinterHandle());
    return Switched();
  }
  bool SwitchedByMedia() {
    ApplyMediaDuplexLimits(&pdev_, record(), &publicDevmode_, MachinePrinterHandle());
    return Switched();
  }
  bool Switched() {
    // Relies on both fields starting at 0, as Reset leaves them; a test that presets only one of
    // them must not use this helper.
    const std::int32_t setting = DevmodeInt32<devmode::kManualDuplexSetting>(record());
    EXPECT_EQ(setting, pdev_.manualDuplexActive);
    return pdev_.manualDuplexActive == 1;
  }

  RenderPdev pdev_{};
  std::vector<std::uint8_t> privateDevmode_ = PrivateDevmode(kColorModeMonochrome);
  DEVMODEW publicDevmode_{};
  size_t heapBlocksAtStart_ = 0;
  size_t keysAtStart_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Lists behind a count.

// The count and the list are separate values of outside origin: the reader takes no more
// entries than either the count or the list's own bytes allow (the sanitizer build shows a
// read past the list).
TEST_F(PrinterDataTest, FormListIsReadWithinBothCountAndValue) {
  struct Case {
    const char* name;
    StoredValue count;
    StoredValue list;
    bool switched;
  };
  // The paper is Letter, number 1. A count of 0x40000001 times 4 bytes is 0x100000004, which is 4
  // in 32 bits: a wrapped size would cover the 5 alone and miss the paper. Six bytes hold one
  // whole entry, so the trailing 1, 0 is not read as Letter. A count must be exactly four bytes
  // long. Rows that expect false also pass the forms step, so the environment's default forms must
  // not list Letter as a user form.
  const Case cases[] = {
      {"paper in the list", Dword(2), Dwords({5, 1}), true},
      {"count stops before the paper", Dword(1), Dwords({5, 1}), false},
      {"zero count skips the list", Dword(0), Dwords({1}), false},
      {"count beyond the list", Dword(3), Dwords({5, 1}), true},
      {"paper missing, count beyond the list", Dword(1000), Dwords({5, 9}), false},
      {"count whose size wraps in 32 bits", Dword(0x40000001), Dwords({5, 1}), true},
      {"largest count", Dword(0xFFFFFFFF), Dwords({5, 1}), true},
      {"a partial entry is no entry", Dword(2), Bytes({5, 0, 0, 0, 1, 0}), false},
      {"empty list", Dword(4), Bytes({}), false},
      {"count of two bytes", Bytes({2, 0}), Dwords({5, 1}), false},
      {"count of eight bytes", Bytes({2, 0, 0, 0, 0, 0, 0, 0}), Dwords({5, 1}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Data("VQFormCount", c.count);
    Data("VQFORMINFOREGDATA", c.list);
    EXPECT_EQ(SwitchedByForm(), c.switched);
  }
}

TEST_F(PrinterDataTest, MissingListOrCountChangesNothing) {
  Data("VQFormCount", Dword(2));
  EXPECT_FALSE(SwitchedByForm());
  Reset();
  Data("VQFORMINFOREGDATA", Dwords({1}));
  EXPECT_FALSE(SwitchedByForm());
}

TEST_F(PrinterDataTest, OnlyADuplexJobLeftToTheDriverSwitches) {
  struct Case {
    const char* name;
    size_t offset;
    std::int32_t value;
    bool form;
    bool media;
  };
  // The first row writes 0 to a field that has no effect on the result, so it serves as the
  // control. With the paper resized to another, the job's own form no longer counts, but its media
  // still does.
  const Case cases[] = {
      {"as set up", devmode::kUi28, 0, true, true},
      {"simplex job", devmode::kSavedDuplex, DMDUP_SIMPLEX, false, false},
      {"manual duplex not left to the driver", devmode::kManualDuplexCleared, 0, false, false},
      {"paper resized to another", devmode::kResizeToOtherPaper, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool byForm : {true, false}) {
      Reset();
      // This field is 16 bits wide; the 32-bit store below would also overwrite the two bytes
      // after it.
      if (c.offset == devmode::kSavedDuplex) {
        SetDevmodeInt16<devmode::kSavedDuplex>(record(), static_cast<std::int16_t>(c.value));
      } else {
        devmode_bytes::Store32(privateDevmode_.data() + c.offset,
                               static_cast<std::uint32_t>(c.value));
      }
      Data("VQFormCount", Dword(1));
      Data("VQFORMINFOREGDATA", Dwords({DMPAPER_LETTER}));
      Data("VQMediaTypeCountRegKey", Dword(1));
      Data("VQMediaTypeInfoRegKey", Dwords({257}));
      EXPECT_EQ(byForm ? SwitchedByForm() : SwitchedByMedia(), byForm ? c.form : c.media);
    }
  }
}

// A job already set to manual duplex is left alone, PDEV included.
TEST_F(PrinterDataTest, ManualDuplexAlreadyChosenIsLeftAlone) {
  SetDevmodeInt32<devmode::kManualDuplexSetting>(record(), 1);
  Data("VQFormCount", Dword(1));
  Data("VQFORMINFOREGDATA", Dwords({DMPAPER_LETTER}));
  // Called without SwitchedByForm, whose check that devmode and PDEV agree would fail here: the
  // devmode holds 1 and the PDEV stays 0.
  ApplyFormDuplexLimits(&pdev_, record(), &publicDevmode_, MachinePrinterHandle());
  EXPECT_EQ(pdev_.manualDuplexActive, 0);
}

// ---------------------------------------------------------------------------------------------
// Custom-size ranges.

TEST_F(PrinterDataTest, CustomRangesDecideByThePaperInHundredthsOfAnInch) {
  // A range reads as minimum width x minimum length _ maximum width x maximum length in inches,
  // with ^ between ranges. The paper is rounded to hundredths before comparing: 2158 / 254 is
  // 8.496 and becomes 8.50, which fits 8.5, while 2162 / 254 is 8.512, becomes 8.51 and is too
  // wide. A4's 2100 and 2970 become 8.27 and 11.69.
  struct Case {
    const char* name;
    std::u16string ranges;
    DWORD count;
    SHORT width;   // tenths of a millimetre
    SHORT length;  // tenths of a millimetre
    bool switched;
  };
  // The paper has to fit each usable range within the count; one miss switches the job. A range
  // with a missing or zero number, or with its sizes out of order, is ignored rather than missed:
  // 12x11_13x14 taken at its word would be too wide for Letter and cause a switch.
  const Case cases[] = {
      {"exactly 8.5 inches wide", u"8.5x11_8.5x14", 1, 2159, 2794, false},
      {"8.496 rounds to 8.50", u"8.5x11_8.5x14", 1, 2158, 2794, false},
      {"8.512 rounds to 8.51", u"8.5x11_8.5x14", 1, 2162, 2794, true},
      {"A4 against its own rounded size", u"8.27x11.69_8.27x11.69", 1, 2100, 2970, false},
      {"too long", u"8.5x11_8.5x11", 1, 2159, 2794 + 30, true},
      {"runs of separators", u"8.5xx_11__8.5_x14", 1, 2159, 2794, false},
      {"the first range the paper misses", u"8.5x11_8.5x14^3x5_4x6", 2, 2159, 2794, true},
      {"count stops before that range", u"8.5x11_8.5x14^3x5_4x6", 1, 2159, 2794, false},
      {"count beyond the entries", u"^8.5x11_8.5x14^^", 1000, 2159, 2794, false},
      {"minimum width above minimum length", u"12x11_13x14", 1, 2159, 2794, false},
      {"minimum width above maximum width", u"9x11_8.5x14", 1, 2159, 2794, false},
      {"minimum length above maximum length", u"3x15_8.5x14", 1, 2159, 2794, false},
      {"maximum width above maximum length", u"3x5_15x14", 1, 2159, 2794, false},
      {"a missing number", u"3x5_4", 1, 2159, 2794, false},
      {"a zero", u"0x5_4x6", 1, 2159, 2794, false},
      {"no number at all", u"axb_cxd", 1, 2159, 2794, false},
      {"ignored entries before a usable one", u"12x11_13x14^3x5_4x6", 2, 2159, 2794, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    publicDevmode_.dmPaperWidth = c.width;
    publicDevmode_.dmPaperLength = c.length;
    Data("VQCustomPaperSizeCount", Dword(c.count));
    Data("VQCustomPaperSizeDimensions", Text(c.ranges));
    EXPECT_EQ(SwitchedByForm(), c.switched);
  }
}

// The text comes from outside: without its NUL, or with bytes of no text at all, it is read
// within the value.
TEST_F(PrinterDataTest, CustomRangesAreReadWithinTheirValue) {
  // The count of 5 is beyond the one range stored, and Letter is too large for 3x5_4x6, so the
  // switch shows that the text was read although its NUL is missing. In the second half three
  // bytes hold one whole unit and half of another, which makes no range.
  Data("VQCustomPaperSizeCount", Dword(5));
  Data("VQCustomPaperSizeDimensions", Text(u"3x5_4x6", false));
  EXPECT_TRUE(SwitchedByForm());
  Reset();
  Data("VQCustomPaperSizeCount", Dword(5));
  Data("VQCustomPaperSizeDimensions", Bytes({'3', 0, 'x'}));
  EXPECT_FALSE(SwitchedByForm());
}

// The form list is a step of its own: a paper in it switches even when the ranges accept it.
TEST_F(PrinterDataTest, FormListAndCustomRangesBothApply) {
  // Letter fits the ranges below, so the switch can come from the form list alone.
  Data("VQFormCount", Dword(1));
  Data("VQFORMINFOREGDATA", Dwords({DMPAPER_LETTER}));
  Data("VQCustomPaperSizeCount", Dword(1));
  Data("VQCustomPaperSizeDimensions", Text(u"8.5x11_8.5x14"));
  EXPECT_TRUE(SwitchedByForm());
}

// ---------------------------------------------------------------------------------------------
// The paper among the spooler's forms, for printers without custom-size ranges.

TEST_F(PrinterDataTest, PaperOfAUserFormSwitchesWithoutCustomRanges) {
  struct Case {
    const char* name;
    std::vector<FormEntry> forms;
    SHORT paper;
    bool switched;
  };
  // The flag marks a user form. The paper's number is first turned into a name, 300 into that of
  // the printer's first paper, and the first form with exactly that name decides; a later Letter
  // marked as a user form changes nothing.
  const Case cases[] = {
      {"built-in form", {{"Legal", true}, {"Letter", false}}, DMPAPER_LETTER, false},
      {"user form", {{"Legal", false}, {"Letter", true}}, DMPAPER_LETTER, true},
      {"the first form of the name decides", {{"Letter", false}, {"Letter", true}}, 1, false},
      {"names compare exactly", {{"LETTER", true}, {"Letter ", true}}, DMPAPER_LETTER, false},
      {"user form of another paper", {{"Legal", true}}, DMPAPER_LEGAL, true},
      {"a paper the printer lacks goes by its first", {{"Letter", true}}, 300, true},
      {"no forms", {}, DMPAPER_LETTER, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    printer().forms = c.forms;
    publicDevmode_.dmPaperSize = c.paper;
    EXPECT_EQ(SwitchedByForm(), c.switched);
  }
}

// A form count of 0 skips only the list; a custom-size count, once there, replaces the forms.
TEST_F(PrinterDataTest, FormsDecideOnlyWithoutACustomSizeCount) {
  // The user form switches the job in the first two parts, where the form count or the custom-size
  // count is 0. In the third, a count of 1 with a range that accepts Letter keeps the forms out of
  // the decision.
  printer().forms = {{"Letter", true}};
  Data("VQFormCount", Dword(0));
  Data("VQFORMINFOREGDATA", Dwords({}));
  EXPECT_TRUE(SwitchedByForm());

  Reset();
  printer().forms = {{"Letter", true}};
  Data("VQCustomPaperSizeCount", Dword(0));
  EXPECT_TRUE(SwitchedByForm());

  Reset();
  printer().forms = {{"Letter", true}};
  Data("VQCustomPaperSizeCount", Dword(1));
  Data("VQCustomPaperSizeDimensions", Text(u"8.5x11_8.5x14"));
  EXPECT_FALSE(SwitchedByForm());
}

// Every allocation of the operation may fail; each failure leaves the job as it was.
TEST_F(PrinterDataTest, ExhaustedHeapLeavesTheJobAsItWas) {
  // Run n refuses the nth allocation. An operation with three allocations would fail in runs 1 to
  // 3 and complete in run 4, which ends the loop. The limit of 20 has to stay above the number of
  // allocations plus one.
  for (size_t failAt = 1; failAt < 20; ++failAt) {
    SCOPED_TRACE(failAt);
    Reset();
    printer().forms = {{"Letter", true}};
    CurrentEnvironment().heapFailAt = failAt;
    const bool switched = SwitchedByForm();
    // A refusal sets heapFailAt back to 0, so a value still there means that the operation ended
    // before reaching it.
    if (CurrentEnvironment().heapFailAt != 0) {  // no allocation was refused
      EXPECT_TRUE(switched);
      return;
    }
    EXPECT_FALSE(switched);
  }
  ADD_FAILURE() << "the operation never ran without a refused allocation";
}

// ---------------------------------------------------------------------------------------------
// Media and letterhead.

TEST_F(PrinterDataTest, MediaOfAnySourceSwitches) {
  // Within kUi5404 the numbers at +4 and +12 count as media. The job's own media type, 257, is not
  // in the list {299, 300}, so only the 300 stored at the offset can cause the switch.
  const size_t offsets[] = {devmode::kUi3060, devmode::kUi3084, devmode::kUi5400,
                            devmode::kUi5404 + 4, devmode::kUi5404 + 12};
  for (size_t offset : offsets) {
    SCOPED_TRACE(offset);
    Reset();
    devmode_bytes::Store32(privateDevmode_.data() + offset, 300);
    Data("VQMediaTypeCountRegKey", Dword(2));
    Data("VQMediaTypeInfoRegKey", Dwords({299, 300}));
    EXPECT_TRUE(SwitchedByMedia());
  }
  // The sources' paper numbers beside the media are no media.
  Reset();
  devmode_bytes::Store32(privateDevmode_.data() + devmode::kUi5404, 300);
  Data("VQMediaTypeCountRegKey", Dword(2));
  Data("VQMediaTypeInfoRegKey", Dwords({299, 300}));
  EXPECT_FALSE(SwitchedByMedia());

  Reset();
  Data("VQMediaTypeCountRegKey", Dword(9));
  Data("VQMediaTypeInfoRegKey", Dwords({299, 257}));
  EXPECT_TRUE(SwitchedByMedia());
}

TEST_F(PrinterDataTest, ConstraintListTurnsAlternateLetterheadOff) {
  struct Case {
    const char* name;
    SHORT paper;
    StoredValue count;
    StoredValue list;
    std::int32_t letterhead;
  };
  // The 16-bit paper size is widened with its sign before comparing: -2 becomes 0xFFFFFFFE and
  // matches that entry, but not 0xFFFE, which is 65534. No duplex condition applies, as the
  // function is not given the private devmode.
  const Case cases[] = {
      {"paper listed", DMPAPER_LETTER, Dword(2), Dwords({9, 1}), 0},
      {"paper not listed", DMPAPER_LETTER, Dword(2), Dwords({9, 5}), 1},
      {"count beyond the list", DMPAPER_LETTER, Dword(0x7FFFFFFF), Dwords({9, 1}), 0},
      {"negative paper, sign-extended", -2, Dword(1), Dwords({0xFFFFFFFE}), 0},
      {"negative paper against 16 bits", -2, Dword(1), Dwords({0xFFFE}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    publicDevmode_.dmPaperSize = c.paper;
    Data("VQConstraintFormCount", c.count);
    Data("VQCONSTRAINTFORMINFOREGDATA", c.list);
    ApplyLetterheadFormLimits(&pdev_, &publicDevmode_, MachinePrinterHandle());
    EXPECT_EQ(pdev_.alternateLetterhead, c.letterhead);
  }
}

// ---------------------------------------------------------------------------------------------
// Borderless forms.

constexpr const char* kBorderlessKey =
    "HKEY_LOCAL_MACHINE\\Software\\Corvane\\VQ Unidrv\\Borderless Forms";

TEST_F(PrinterDataTest, BorderlessFormsAreTheKeysValueNames) {
  // The name alone makes a form borderless; the stored 0 does not mean no.
  CurrentEnvironment().registry[kBorderlessKey]["Letter"] = Dword(0);
  CurrentEnvironment().registry[kBorderlessKey]["Huge"] = Bytes(std::vector<std::uint8_t>(261, 1));
  CurrentEnvironment().registry[kBorderlessKey][""] = Dword(0);
  EXPECT_TRUE(IsBorderlessForm(u"Letter"));
  EXPECT_TRUE(IsBorderlessForm(u"LETTER"));  // registry names ignore case
  EXPECT_FALSE(IsBorderlessForm(u"Letter "));
  EXPECT_FALSE(IsBorderlessForm(u"Legal"));
  EXPECT_FALSE(IsBorderlessForm(u"Huge"));  // more data than an entry holds
  EXPECT_FALSE(IsBorderlessForm(u""));      // the key's default value names no form
  EXPECT_FALSE(IsBorderlessForm(nullptr));
}

// A devmode's form name fills its field without a NUL; the name ends at the field.
TEST_F(PrinterDataTest, BorderlessFormNameEndsAtItsField) {
  const std::string name(CCHFORMNAME, 'F');
  CurrentEnvironment().registry[kBorderlessKey][name] = Dword(0);
  DEVMODEW devmode{};
  std::u16string units(CCHFORMNAME, u'F');
  // Copies exactly the field's size, so no NUL follows the last F. The lookup has to stop at the
  // field, and with one unit less allowed it looks for a shorter name that is not there.
  std::memcpy(devmode.dmFormName, units.data(), sizeof(devmode.dmFormName));
  EXPECT_TRUE(IsBorderlessForm(devmode.dmFormName));
  EXPECT_FALSE(IsBorderlessForm(devmode.dmFormName, CCHFORMNAME - 1));
}

TEST_F(PrinterDataTest, BorderlessKeyIsCreatedWhenMissing) {
  // The query itself creates the key, yet still answers no because a new key has no values.
  EXPECT_FALSE(IsBorderlessForm(u"Letter"));
  EXPECT_TRUE(CurrentEnvironment().registry.contains(kBorderlessKey));
}

// ---------------------------------------------------------------------------------------------
// Per-user presets.

constexpr char16_t kUserId[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr const char* kUserKey =
    "HKEY_CURRENT_USER\\Software\\Corvane\\{6B29FC40-CA47-1067-B31D-00DD010662DA}";

class UserPresetTest : public PrinterDataTest {
 protected:
  static void SetUserId(StoredValue id) {
    printer().dataEx["VQPresetRoot"]["VQRestrictedUserGuid"] = std::move(id);
  }
  // The value's bytes, or nothing when the read fails (then no block is handed out).
  static std::optional<std::vector<std::uint8_t>> Read(PCWSTR name = u"ShowJobStorageDlg") {
    // Neither start value is a valid answer, so a failed read must itself set the pointer to null
    // and the size to 0.
    BYTE* value = reinterpret_cast<BYTE*>(std::uintptr_t{1});
    DWORD size = 99;
    if (!ReadUserPresetValue(MachinePrinterHandle(), name, &value, &size)) {
      EXPECT_EQ(value, nullptr);
      EXPECT_EQ(size, 0u);
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(value, value + size);
    // The caller owns the block and frees it with LocalFree, which returns null on success; the
    // bytes are copied first.
    EXPECT_EQ(LocalFree(value), nullptr);
    return bytes;
  }
  // Uses find because operator[] would create the key or value it looks for and so falsify later
  // checks.
  static const StoredValue* Stored(const std::string& name = "ShowJobStorageDlg") {
    auto& registry = CurrentEnvironment().registry;
    const auto key = registry.find(kUserKey);
    if (key == registry.end()) return nullptr;
    const auto value = key->second.find(name);
    return value == key->second.end() ? nullptr : &value->second;
  }
};

TEST_F(UserPresetTest, FirstReadCreatesTheKeyWithOneByte) {
  SetUserId(Text(kUserId));
  EXPECT_EQ(Read(), std::vector<std::uint8_t>{0x01});
  const StoredValue* stored = Stored();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->type, REG_BINARY);
  EXPECT_EQ(stored->data, std::vector<std::uint8_t>{0x01});
}

TEST_F(UserPresetTest, ExistingKeyGainsAMissingValueAndKeepsAStoredOne) {
  SetUserId(Text(kUserId));
  // The key exists but lacks the value asked for first, so only that value is added. The second
  // read returns both stored bytes, not the one-byte default.
  CurrentEnvironment().registry[kUserKey]["Other"] = Bytes({0x00, 0x07});
  EXPECT_EQ(Read(), std::vector<std::uint8_t>{0x01});
  EXPECT_EQ(Read(u"Other"), (std::vector<std::uint8_t>{0x00, 0x07}));
  EXPECT_EQ(Stored("Other")->data, (std::vector<std::uint8_t>{0x00, 0x07}));
}

// The identifier names the user's own key: without one, or with one the path cannot carry
// whole, no key is touched.
TEST_F(UserPresetTest, IdentifierMustNameAKeyOfItsOwn) {
  struct Case {
    const char* name;
    std::optional<StoredValue> id;
  };
  const std::u16string tooLong(260 - 17, u'a');  // 17 units of prefix, and no room for the NUL
  // With the 17-unit prefix and the NUL, an identifier of 242 units is the longest that 260 units
  // can carry. The 300-unit text needs 602 bytes with its NUL.
  const Case cases[] = {
      {"no identifier", std::nullopt},
      {"empty identifier", Text(u"")},
      {"too long for the path", Text(tooLong)},
      {"fills its 520 bytes without a NUL", Text(std::u16string(260, u'a'), false)},
      {"larger than 520 bytes", Text(std::u16string(300, u'a'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.id) SetUserId(*c.id);
    const size_t keys = CurrentEnvironment().registry.size();
    EXPECT_EQ(Read(), std::nullopt);
    EXPECT_EQ(CurrentEnvironment().registry.size(), keys);
  }
}

TEST_F(UserPresetTest, IdentifierWithoutItsNulIsTakenWithinItsValue) {
  // Stored looks under the key of the complete identifier, so the missing NUL must neither cut nor
  // lengthen the name.
  SetUserId(Text(kUserId, false));
  EXPECT_EQ(Read(), std::vector<std::uint8_t>{0x01});
  EXPECT_NE(Stored(), nullptr);
}

// A success always hands out the bytes: without the block there is no success, even on the
// first read that created the value.
TEST_F(UserPresetTest, NoBlockIsNoSuccess) {
  SetUserId(Text(kUserId));
  // The refused allocation comes after the value is written, as Stored then finds it. The refusal
  // happens once, so the second read gets its block.
  CurrentEnvironment().heapFailAt = 1;
  EXPECT_EQ(Read(), std::nullopt);
  EXPECT_NE(Stored(), nullptr);
  EXPECT_EQ(Read(), std::vector<std::uint8_t>{0x01});
}

TEST_F(UserPresetTest, MissingArgumentsFail) {
  // With a valid identifier in place, the missing argument is the only cause of each failure.
  SetUserId(Text(kUserId));
  BYTE* value = nullptr;
  DWORD size = 0;
  EXPECT_FALSE(ReadUserPresetValue(MachinePrinterHandle(), nullptr, &value, &size));
  EXPECT_FALSE(ReadUserPresetValue(MachinePrinterHandle(), u"X", nullptr, &size));
  EXPECT_FALSE(ReadUserPresetValue(MachinePrinterHandle(), u"X", &value, nullptr));
  EXPECT_FALSE(ReadUserPresetValue(nullptr, u"X", &value, &size));
  EXPECT_EQ(value, nullptr);
}

}  // namespace
}  // namespace vq::test
