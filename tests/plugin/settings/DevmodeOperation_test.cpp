// The DevMode method: sizing, defaults, converting and merging the private devmode, with the
// parameter check, the TrueType option rule, the resolution override, the job counter and the
// locale test.
#include "settings/DevmodeOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"
#include "settings/RenderDevmode.h"
#include "win32/registry.h"
#include "win32/spooler.h"

namespace vq::test {
namespace {

using Record = std::vector<std::uint8_t>;

// The plug-in's counter key as the environment's registry map spells it; the tests look for it
// here to see whether a call created it, and erase it to start without one.
constexpr char kCounterKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\tolvek";
// A non-zero fill, so that a byte DEFAULT fails to clear, or a byte a rejected call writes, shows
// up in a comparison.
constexpr std::uint8_t kPoison = 0xAB;

// Returned as a string so that a range can be compared with a literal holding NULs. The range must
// lie within the record; nothing checks it.
std::string Bytes(const Record& record, size_t offset, size_t count) {
  return std::string(record.begin() + static_cast<std::ptrdiff_t>(offset),
                     record.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// Low byte first and without a terminator, as the record stores text: u"A4" gives 41 00 34 00.
std::string Units16(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Fills a text field with `units` copies of a character and no NUL.
void FillUnits(Record& record, size_t offset, size_t units, char16_t unit) {
  const std::string bytes = Units16(std::u16string(units, unit));
  // Writes 2 * units bytes unchecked, so `units` must not exceed the field's own length.
  std::memcpy(record.data() + offset, bytes.data(), bytes.size());
}

// Reads little-endian from the top byte down, whatever the alignment: 60 17 00 00 gives 0x1760,
// and four FF bytes give -1.
std::int32_t Int32At(const Record& record, size_t offset) {
  std::int32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | record[offset + static_cast<size_t>(i)];
  return value;
}

// The counterpart of Int32At. The value is shifted as unsigned, so that -1 is stored as four FF
// bytes.
void PutInt32(Record& record, size_t offset, std::int32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  }
}

// Owns the two public devmodes that every parameter block points to, and checks after each test
// that DevMode closed the registry keys it opened.
class DevmodeOperationTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Counted after the base set-up, so that keys already open by then are not taken for a leak.
    keysAtStart_ = OpenRegistryKeys();
    ResetPublicDevmodes();
  }

  // Values the tests can recognise later in a private record. Calls may write to both public
  // devmodes, so tests that run several cases restore them from here.
  void ResetPublicDevmodes() {
    publicIn_ = DEVMODEW{};
    publicIn_.dmSize = sizeof(DEVMODEW);
    publicIn_.dmOrientation = DMORIENT_LANDSCAPE;
    publicIn_.dmPaperSize = DMPAPER_A4;
    publicIn_.dmCopies = 3;
    publicIn_.dmDefaultSource = 15;
    publicIn_.dmPrintQuality = 600;
    publicIn_.dmYResolution = 600;
    publicIn_.dmColor = DMCOLOR_COLOR;
    publicIn_.dmDuplex = DMDUP_VERTICAL;
    publicIn_.dmTTOption = DMTT_SUBDEV;
    publicIn_.dmCollate = 1;
    std::u16string_view form = u"A4 Transverse Extra";  // longer than the record keeps
    // copy() writes no NUL; the zeroed structure supplies it. The name has 19 characters, of which
    // the record keeps 16.
    form.copy(publicIn_.dmFormName, form.size());
    publicIn_.dmICMMethod = 2;
    publicIn_.dmICMIntent = 0x80000003u;
    publicIn_.dmMediaType = 0x102;
    // Both start out equal, so a test that has to see a write to the output must first change a
    // field there.
    publicOut_ = publicIn_;
  }

  void TearDown() override {
    EXPECT_EQ(OpenRegistryKeys(), keysAtStart_) << "a registry key was left open";
    PluginTest::TearDown();
  }

  // A block that passes the parameter check when the buffers suit the mode; tests then spoil
  // single fields. The module handle is just some non-null value, as a null one is refused.
  OEMDMPARAM Param(void* in, void* out, DWORD bufferBytes = kRenderDevmodeSize) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = MachinePrinterHandle();
    param.hModule = reinterpret_cast<HANDLE>(std::uintptr_t{0x10000});
    param.pPublicDMIn = &publicIn_;
    param.pPublicDMOut = &publicOut_;
    param.pOEMDMIn = in;
    param.pOEMDMOut = out;
    param.cbBufSize = bufferBytes;
    return param;
  }

  // Takes the block by value, so anything DevMode writes into it is lost. A test that needs
  // cbBufSize afterwards calls DevMode itself.
  HRESULT Run(DWORD mode, OEMDMPARAM param) { return plugin_->DevMode(mode, &param); }

  // A record as DEFAULT makes it, in a buffer that held other bytes before.
  Record Defaults() {
    // DEFAULT also creates the job counter when its key is missing. Tests that depend on the
    // counter's state call KeepCounter before this, or erase the key after it.
    Record record(kRenderDevmodeSize, kPoison);
    EXPECT_EQ(Run(OEMDM_DEFAULT, Param(nullptr, record.data())), S_OK);
    return record;
  }

  // The counter key as an earlier job left it, so that DEFAULT does not create it.
  static void KeepCounter(std::string_view bytes = std::string_view("7\0\0\0\0", 5)) {
    // The default is the digit 7 and four NULs; the explicit length of 5 keeps those NULs, which a
    // plain literal conversion would drop.
    CurrentEnvironment().registry[kCounterKey]["iJobCount"] =
        StoredValue{REG_SZ, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), true};
  }

  DEVMODEW publicIn_{};
  DEVMODEW publicOut_{};
  size_t keysAtStart_ = 0;
};

TEST_F(DevmodeOperationTest, SizeNeedsNoBuffer) {
  // A null output is accepted here because the buffer size is 0 as well. With a non-zero size the
  // same call is refused, as the next test shows.
  OEMDMPARAM param = Param(nullptr, nullptr, 0);
  ASSERT_EQ(plugin_->DevMode(OEMDM_SIZE, &param), S_OK);
  EXPECT_EQ(param.cbBufSize, kRenderDevmodeSize);
  EXPECT_FALSE(CurrentEnvironment().registry.contains(kCounterKey));
}

TEST_F(DevmodeOperationTest, RejectedCallsWriteNothing) {
  Record input = Defaults();
  // Defaults() has just created the counter. It is removed so that the check after each case
  // proves that the rejected call did not bring it back.
  CurrentEnvironment().registry.erase(kCounterKey);
  struct Case {
    const char* name;
    DWORD mode;
    // Applied to an otherwise valid block, so that each case fails for one reason.
    void (*spoil)(OEMDMPARAM&);
    DWORD error;
  };
  // The two error codes are part of what is tested: a missing input is ERROR_INVALID_PARAMETER for
  // MERGE but ERROR_INVALID_DATA for CONVERT, and a missing public input devmode is
  // ERROR_INVALID_DATA. In the first case cbSize ends one byte before the end of the 4-byte
  // cbBufSize.
  const Case cases[] = {
      {"block shorter than its fields", OEMDM_DEFAULT,
       [](OEMDMPARAM& p) { p.cbSize = offsetof(OEMDMPARAM, cbBufSize) + 3; },
       ERROR_INVALID_PARAMETER},
      {"no printer", OEMDM_DEFAULT, [](OEMDMPARAM& p) { p.hPrinter = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"no module", OEMDM_MERGE, [](OEMDMPARAM& p) { p.hModule = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"size without its buffer", OEMDM_SIZE, [](OEMDMPARAM& p) { p.pOEMDMOut = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"buffer a byte short", OEMDM_DEFAULT,
       [](OEMDMPARAM& p) { p.cbBufSize = kRenderDevmodeSize - 1; }, ERROR_INVALID_PARAMETER},
      {"merge without input", OEMDM_MERGE, [](OEMDMPARAM& p) { p.pOEMDMIn = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"unknown mode", 5, [](OEMDMPARAM&) {}, ERROR_INVALID_PARAMETER},
      {"convert without input", OEMDM_CONVERT, [](OEMDMPARAM& p) { p.pOEMDMIn = nullptr; },
       ERROR_INVALID_DATA},
      {"default without public devmode", OEMDM_DEFAULT,
       [](OEMDMPARAM& p) { p.pPublicDMIn = nullptr; }, ERROR_INVALID_DATA},
      {"merge without public devmode", OEMDM_MERGE, [](OEMDMPARAM& p) { p.pPublicDMIn = nullptr; },
       ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record output(kRenderDevmodeSize, kPoison);
    OEMDMPARAM param = Param(input.data(), output.data());
    c.spoil(param);
    // Cleared so that the code left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(plugin_->DevMode(c.mode, &param), E_FAIL);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(output, Record(kRenderDevmodeSize, kPoison));
    EXPECT_FALSE(CurrentEnvironment().registry.contains(kCounterKey));
  }
  SetLastError(0);
  // A missing block reports ERROR_INVALID_DATA, unlike a block that is too short.
  EXPECT_EQ(plugin_->DevMode(OEMDM_DEFAULT, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// Representative defaults of every group, in a buffer that held other bytes: fields without
// a default read 0, as the model profile expects of a record it has not filled yet.
TEST_F(DevmodeOperationTest, DefaultWritesTheLayoutDefaultsOverAClearedRecord) {
  // With a counter in place the job-name number keeps its default of 0; on first use DEFAULT would
  // store 1 there.
  KeepCounter();
  const Record record = Defaults();
  // Size 0x1760 (5984 bytes), the signature and version 0x0011000B, each little-endian. The length
  // is given because the literal contains NULs.
  EXPECT_EQ(Bytes(record, 0, 12), std::string("\x60\x17\x00\x00IUQV\x0b\x00\x11\x00", 12));
  struct Case {
    size_t offset;
    std::int32_t expected;
  };
  // Some defaults follow the public devmode: DMPAPER_A4, 15 and 0x102 are the paper size, source
  // and media type set in ResetPublicDevmodes. Changing them there changes what is expected here.
  const Case ints[] = {
      {devmode::kPrinterCode, 0},
      {devmode::kColorMode, 0},
      {devmode::kPdlType, 0},
      {devmode::kPrintProcessorKind, 1},
      {devmode::kPrintProcessorMode, 0},
      {devmode::kUi40, 0},
      {devmode::kUi108, 1},
      {devmode::kUi108 + 4, 6},
      {124, 0},
      {160, 0},
      {176, 1},
      {184, 1},
      {212, 0},
      {devmode::kWatermarkAngle, 52},
      {devmode::kWatermarkFontSize, 80},
      {devmode::kWatermarkShade, 1},
      {devmode::kUi1772, 0x00C0C0C0},
      {devmode::kUi1780, 0x00C0C0C0},
      {devmode::kUi1800, DMPAPER_A4},
      {devmode::kScalePercent, 100},
      {devmode::kWatermarkFollowsResize, 1},
      {devmode::kPagesPerSheetIndex, 1},
      {devmode::kUi1872, 1},
      {devmode::kUi5296, 1},
      {devmode::kUi5296 + 96, 1},
      {devmode::kJobRetentionInstalled, 0},
      {devmode::kRetentionCapability, 0},
      {devmode::kRetentionOptionsWithoutDisk + 16, 0},
      {devmode::kUi3016, 1},
      {devmode::kDuplicateJobAppend, 1},
      {devmode::kJobNameNumber, 0},
      {devmode::kUi3044, 15},
      {devmode::kUi3048, 0x102},
      {devmode::kUi3068, -1},
      {devmode::kUi3072, 0},
      {devmode::kMaxResolution, 0},
      {devmode::kUi5404, 15},
      {devmode::kUi5404 + 4, 0x102},
      {devmode::kUi5404 + 20, 0x102},
      {devmode::kUi4492, 100},
      {devmode::kUi4496, 1},
      {devmode::kTtAsBitmapsSetting, 2},
      {devmode::kUi5276, -1},
      {devmode::kManualDuplexDialogValues + 92, 0},
      {devmode::kUi5980, 1},
  };
  for (const Case& c : ints) EXPECT_EQ(Int32At(record, c.offset), c.expected) << c.offset;
  // Orientation, duplex and resize percentage; the public values of group P are not defaults.
  EXPECT_EQ(Bytes(record, devmode::kSavedOrientation, 6),
            std::string("\x02\x00\x02\x00\x64\x00", 6));
  // publicIn_ asks for 3 copies, yet these bytes stay 0: DEFAULT leaves group P empty, and CONVERT
  // and MERGE fill it.
  EXPECT_EQ(Bytes(record, devmode::kCopies, 50), std::string(50, '\0'));
  // The little-endian bytes of the float 1.0.
  EXPECT_EQ(Bytes(record, devmode::kUi1816, 4), std::string("\x00\x00\x80\x3f", 4));
  // Seven characters take 14 bytes; the four zero bytes after them show the terminator and that
  // the old fill is gone.
  EXPECT_EQ(Bytes(record, devmode::kWatermarkText, 18), Units16(u" [none]") + std::string(4, '\0'));
  EXPECT_EQ(Bytes(record, devmode::kUi216, 14), Units16(u" [none]"));
  EXPECT_EQ(Bytes(record, devmode::kWatermarkFontName, 512), std::string(512, '\0'));
  EXPECT_EQ(Bytes(record, devmode::kJobStorageUserName, 514), std::string(514, '\0'));
  EXPECT_EQ(Bytes(record, devmode::kUi5460, 512), std::string(512, '\0'));
  // Bytes the layout does not interpret.
  EXPECT_EQ(Bytes(record, 4500, 512), std::string(512, '\0'));
  // The last eight bytes before kUi5980, cleared like the rest.
  EXPECT_EQ(Bytes(record, 5972, 8), std::string(8, '\0'));
}

TEST_F(DevmodeOperationTest, DefaultGrayscaleUnlessThePublicDevmodeAsksForColour) {
  KeepCounter();
  // A dmColor of 0, which is neither constant, counts as monochrome.
  const std::pair<SHORT, std::int32_t> cases[] = {
      {DMCOLOR_MONOCHROME, 1}, {DMCOLOR_COLOR, 0}, {0, 1}};
  for (const auto& [color, grayscale] : cases) {
    publicIn_.dmColor = color;
    EXPECT_EQ(Int32At(Defaults(), devmode::kGrayscale), grayscale) << color;
  }
}

TEST_F(DevmodeOperationTest, NonLetterRegionFollowsTheUsersCountry) {
  KeepCounter();
  // The pairs sit on the edges of the ranges: 1, 2, 50 to 59 and 500 to 599 give 0, while the
  // neighbours 49, 60, 499 and 600 give 1.
  const std::pair<int, std::int32_t> cases[] = {
      {1, 0},  {2, 0},   {3, 1},   {44, 1},  {49, 1},  {50, 0}, {59, 0},
      {60, 1}, {499, 1}, {500, 0}, {599, 0}, {600, 1}, {-1, 0},  // no decimal code to read
  };
  for (const auto& [country, region] : cases) {
    CurrentEnvironment().system.country = country;
    EXPECT_EQ(Int32At(Defaults(), devmode::kNonLetterRegion), region) << country;
  }
  // Without memory for the code the region is taken as a Letter one.
  CurrentEnvironment().system.country = 49;
  // Country 49 gave 1 in the table above, so a 0 here can come only from the failed allocation.
  CurrentEnvironment().heapFailAt = 1;
  EXPECT_EQ(Int32At(Defaults(), devmode::kNonLetterRegion), 0);
}

// One representative field of each group and of the header, with a value unlike its default.
struct GroupField {
  // Used in failure messages only.
  const char* group;
  size_t offset;
  std::int32_t input;
  std::int32_t otherVersion;  // what the output holds when the input is of another layout
};

// Differs from the 0 that DEFAULT writes, so it shows that a conversion from another layout keeps
// the output's printer code instead of resetting it.
constexpr std::int32_t kOutputPrinterCode = 7;

// In each row the input differs from otherVersion, so a copied field cannot be mistaken for a
// defaulted one. A new row must keep that difference. Apart from the printer code, otherVersion is
// what DEFAULT writes for the public devmode of Prepare.
const GroupField kGroupFields[] = {
    {"hdr", devmode::kPrinterCode, 12, kOutputPrinterCode},
    {"hdr", devmode::kPdlType, 2, 0},
    {"hdr", devmode::kUi5276, 5, -1},
    {"hdr", devmode::kRenderFlags, 0x00081000, 0},
    {"A", devmode::kFlipOddBackPages, 1, 0},
    {"B", devmode::kUi108 + 4, 9, 6},
    {"B", devmode::kGrayscale, 1, 0},
    {"C", devmode::kWatermarkAngle, 30, 52},
    {"C", devmode::kUi1800, DMPAPER_LETTER, DMPAPER_A4},
    {"D", devmode::kPagesPerSheetIndex, 4, 1},
    {"D", devmode::kUi5296 + 96, 0, 1},
    {"E", devmode::kPin, 1234, 0},
    {"E", devmode::kDuplicateJobAppend, 0, 1},
    {"F", devmode::kUi3068, 4, -1},
    {"F", devmode::kUi5404 + 20, 8, 0x102},
    {"F", devmode::kNonLetterRegion, 1, 0},
    {"G", devmode::kUi4492, 50, 100},
    {"H", devmode::kManualDuplexDialogValues + 92, 3, 0},
};

// Starts each case with two valid records that differ in the fields of kGroupFields, so that the
// output tells whether a group was copied, defaulted or left alone.
class DevmodeCopyTest : public DevmodeOperationTest {
 protected:
  void SetUp() override {
    DevmodeOperationTest::SetUp();
    Prepare();
  }

  // Fresh public devmodes and records for each case.
  void Prepare() {
    // Comes first because DEFAULT reads the public input, which an earlier case may have changed
    // through the resolution override.
    ResetPublicDevmodes();
    // Has to precede Defaults(), which would otherwise create the counter and put 1 into the
    // job-name number.
    KeepCounter();
    // Makes the grayscale default 0, against the 1 that kGroupFields puts into the input.
    publicIn_.dmColor = DMCOLOR_COLOR;
    output_ = Defaults();
    PutInt32(output_, devmode::kPrinterCode, kOutputPrinterCode);
    // Made by DEFAULT too, so its header matches the output's and it counts as the same layout
    // until a test changes the size, signature or version.
    input_ = Defaults();
    for (const GroupField& field : kGroupFields) PutInt32(input_, field.offset, field.input);
    // Portrait in the low byte; the high byte is already 0. The output holds landscape, 2.
    input_[devmode::kSavedOrientation] = 1;
    SetDevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(input_.data(), u"DRAFT");
    // Bytes outside the groups stay the output's.
    PutInt32(input_, devmode::kUi5980, 9);
    input_[4600] = 0x33;
    // Offset 4600 lies in the block from 4500 that the layout does not interpret. The two records
    // differ there, so a copy would be seen.
    output_[4600] = 0x5A;
  }

  void ExpectGroupsCopied() {
    for (const GroupField& field : kGroupFields) {
      EXPECT_EQ(Int32At(output_, field.offset), field.input) << field.group << " " << field.offset;
    }
    EXPECT_EQ(output_[devmode::kSavedOrientation], 1);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((DevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(output_.data())),
              u"DRAFT");
  }

  void ExpectGroupsDefaulted() {
    for (const GroupField& field : kGroupFields) {
      // The output already held these values before the call, so this check shows that the input's
      // values were kept out.
      EXPECT_EQ(Int32At(output_, field.offset), field.otherVersion)
          << field.group << " " << field.offset;
    }
    EXPECT_EQ(output_[devmode::kSavedOrientation], DMORIENT_LANDSCAPE);
    EXPECT_EQ((DevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(output_.data())),
              u" [none]");
  }

  // Group P always follows the public input devmode.
  void ExpectPublicGroup() {
    // The 16-bit values 3, 1, 3 and 2. Prepare leaves zeros here, so they must have come from this
    // call.
    EXPECT_EQ(Bytes(output_, devmode::kCopies, 8),
              std::string("\x03\x00\x01\x00\x03\x00\x02\x00", 8));
    // ICM method 2 and intent 0x80000003, both as 32-bit values.
    EXPECT_EQ(Bytes(output_, devmode::kIcmMethod, 8),
              std::string("\x02\x00\x00\x00\x03\x00\x00\x80", 8));
    // The 19-character form name is cut to 16, which fill these 32 bytes without a NUL.
    EXPECT_EQ(Bytes(output_, devmode::kFormName, 32), Units16(u"A4 Transverse Ex"));
  }

  void ExpectOutsideKept() {
    EXPECT_EQ(Int32At(output_, devmode::kUi5980), 1);
    EXPECT_EQ(output_[4600], 0x5A);
  }

  Record input_;
  Record output_;
};

TEST_F(DevmodeCopyTest, SameLayoutCopiesEveryGroup) {
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
    SCOPED_TRACE(mode);
    // Repeated for each mode, as MERGE would otherwise pass on what CONVERT had left in output_.
    Prepare();
    ASSERT_EQ(Run(mode, Param(input_.data(), output_.data())), S_OK);
    ExpectGroupsCopied();
    ExpectPublicGroup();
    ExpectOutsideKept();
  }
}

TEST_F(DevmodeCopyTest, OtherVersionGetsDefaultsAndThePublicGroup) {
  // One below this layout's 0x0011000B. Size and signature still match, so the version alone makes
  // the input foreign.
  PutInt32(input_, devmode::kVersion, 0x0011000A);
  // The output gets the old version as well, so that the header check below proves that CONVERT
  // wrote it anew.
  PutInt32(output_, devmode::kVersion, 0x0011000A);
  ASSERT_EQ(Run(OEMDM_CONVERT, Param(input_.data(), output_.data())), S_OK);
  ExpectGroupsDefaulted();
  ExpectPublicGroup();
  ExpectOutsideKept();
  // Converting writes the header of this layout.
  EXPECT_EQ(Bytes(output_, 0, 12), std::string("\x60\x17\x00\x00IUQV\x0b\x00\x11\x00", 12));
}

// Records of other sizes or of another plug-in are read no further than they reach: each input
// below sits in a buffer of exactly its size, and every one is taken as another layout.
TEST_F(DevmodeCopyTest, InputOfAnotherSizeOrSignatureIsNotReadPastItsEnd) {
  struct Case {
    const char* name;
    std::uint32_t size;       // as the header says
    std::uint32_t signature;  // as the header says
    size_t buffer;            // what the input really holds
  };
  // The larger record has the right signature and version, and the full-size one with another
  // signature has the right size: a single mismatch is enough to refuse the input's fields.
  const Case cases[] = {
      {"short record", 64, kDevmodeSignature, 64},
      {"larger record", kRenderDevmodeSize + 16, kDevmodeSignature, kRenderDevmodeSize + 16},
      {"another signature", kRenderDevmodeSize, 0x41424344, kRenderDevmodeSize},
      {"another signature, short", 40, 0x41424344, 40},
      {"header too short", 8, kDevmodeSignature, 8},
      {"size only", 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
      Prepare();
      // Short cases keep the first bytes of a valid input. The larger one takes the whole record
      // and gets 16 bytes of 0x11 behind it.
      Record input(input_.begin(),
                   input_.begin() + static_cast<std::ptrdiff_t>(std::min(c.buffer, input_.size())));
      input.resize(c.buffer, 0x11);
      PutInt32(input, devmode::kSize, static_cast<std::int32_t>(c.size));
      // The size fills the first four bytes and the signature the next four, so the 4-byte buffer
      // has no room for a signature.
      if (c.buffer >= 8)
        PutInt32(input, devmode::kSignature, static_cast<std::int32_t>(c.signature));
      ASSERT_EQ(Run(mode, Param(input.data(), output_.data())), S_OK);
      ExpectGroupsDefaulted();
      ExpectPublicGroup();
    }
  }
}

// Text fields are copied within their own field and NUL-terminated in the output, whether or
// not the input held a NUL, with nothing of the output's old text left behind.
TEST_F(DevmodeCopyTest, TextCopiesAreCutAndTerminated) {
  struct Case {
    const char* name;
    size_t offset;
    size_t units;        // of the field
    size_t inputUnits;   // characters in the input, not terminated when they fill the field
    size_t outputUnits;  // characters carried
  };
  // Two limits appear. The job-storage names carry at most 16 characters although their fields
  // hold 257; the other fields carry all but their last unit, which is kept for the NUL, so 256
  // give 255.
  const Case cases[] = {
      {"job-storage user name", devmode::kJobStorageUserName, 257, 20, 16},
      {"job-storage job name", devmode::kJobStorageJobName, 257, 16, 16},
      {"job-storage job name, full", devmode::kJobStorageJobName, 257, 257, 16},
      {"watermark text, full", devmode::kWatermarkText, 256, 256, 255},
      {"second short string, full", devmode::kUi3628 + 100, 50, 50, 49},
      {"header string, full", devmode::kUi5012, 82, 82, 81},
      {"last string of the record, full", devmode::kUi5460, 256, 256, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    // Old text over the whole field, so that any of it left behind the new text or its terminator
    // is found.
    FillUnits(output_, c.offset, c.units, u'o');
    // Clears the field before the text goes in, including what Prepare put there. In the reverse
    // order it would wipe the case's text.
    FillUnits(input_, c.offset, c.units, u'\0');
    FillUnits(input_, c.offset, c.inputUnits, u'n');
    ASSERT_EQ(Run(OEMDM_MERGE, Param(input_.data(), output_.data())), S_OK);
    // Compares the whole field. For the user name that is 16 characters in 32 bytes followed by
    // 482 zero bytes.
    EXPECT_EQ(Bytes(output_, c.offset, 2 * c.units),
              Units16(std::u16string(c.outputUnits, u'n')) +
                  std::string(2 * (c.units - c.outputUnits), '\0'));
  }
  Prepare();
  // This field holds single-byte characters: of the 15 given, 14 are carried and the last two
  // bytes are 0.
  std::memset(input_.data() + devmode::kApplicationName, 'a', 15);
  ASSERT_EQ(Run(OEMDM_MERGE, Param(input_.data(), output_.data())), S_OK);
  EXPECT_EQ(Bytes(output_, devmode::kApplicationName, 16),
            std::string(14, 'a') + std::string(2, '\0'));
}

TEST_F(DevmodeCopyTest, TrueTypeBitmapsBecomeDownloadsForPcl) {
  struct Case {
    std::int32_t pdlType;  // of the input record
    std::int32_t outputTtAsBitmaps;
    SHORT ttOption;
    SHORT expected;
  };
  // The option changes when three things meet: PDL type 1 or 2 in the input, setting 2 in the
  // output and DMTT_BITMAP in the public output. The last four rows each break one of them.
  const Case cases[] = {
      {1, 2, DMTT_BITMAP, DMTT_DOWNLOAD}, {2, 2, DMTT_BITMAP, DMTT_DOWNLOAD},
      {3, 2, DMTT_BITMAP, DMTT_BITMAP},   {4, 2, DMTT_BITMAP, DMTT_BITMAP},
      {1, 1, DMTT_BITMAP, DMTT_BITMAP},   {1, 2, DMTT_SUBDEV, DMTT_SUBDEV},
  };
  for (const Case& c : cases) {
    Prepare();
    PutInt32(input_, devmode::kPdlType, c.pdlType);
    PutInt32(input_, devmode::kTtAsBitmapsSetting, 1);  // the output's value decides
    PutInt32(output_, devmode::kTtAsBitmapsSetting, c.outputTtAsBitmaps);
    publicOut_.dmTTOption = c.ttOption;
    ASSERT_EQ(Run(OEMDM_MERGE, Param(input_.data(), output_.data())), S_OK);
    EXPECT_EQ(publicOut_.dmTTOption, c.expected) << c.pdlType << " " << c.outputTtAsBitmaps;
    // The replacement goes to the public output alone; the caller's input keeps its option.
    EXPECT_EQ(publicIn_.dmTTOption, DMTT_SUBDEV);
  }
  OEMDMPARAM param = Param(input_.data(), output_.data());
  // Without a public output there is no option to replace, and MERGE still succeeds.
  param.pPublicDMOut = nullptr;
  EXPECT_EQ(Run(OEMDM_MERGE, param), S_OK);
}

TEST_F(DevmodeCopyTest, ResolutionOverrideSetsBothPublicDevmodes) {
  struct Case {
    const char* process;
    std::int32_t override;
    std::u16string_view name;
    SHORT expected;  // print quality and y resolution of both public devmodes; 0 unchanged
  };
  // The override is skipped for QPW.EXE in either case and with a prefix ending in a comma, but
  // not for QPW.EXE.BAK. The name must be a known resolution followed directly by "dpi" in any
  // case, so 720dpi, "300 dpi" and an empty name change nothing.
  const Case cases[] = {
      {"VQPRINT.EXE", 1, u"300DPI", 300}, {"VQPRINT.EXE", 1, u"1200dpi", 1200},
      {"VQPRINT.EXE", 1, u"150Dpi", 150}, {"QPW.EXE", 1, u"300dpi", 0},
      {"qpw.exe", 1, u"300dpi", 0},       {"OLD,QPW.EXE", 1, u"300dpi", 0},
      {"QPW.EXE.BAK", 1, u"300dpi", 300}, {"VQPRINT.EXE", 0, u"300dpi", 0},
      {"VQPRINT.EXE", 1, u"720dpi", 0},   {"VQPRINT.EXE", 1, u"300 dpi", 0},
      {"VQPRINT.EXE", 1, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.process);
    Prepare();
    CurrentEnvironment().system.processName = c.process;
    PutInt32(input_, devmode::kResolutionOverride, c.override);
    SetDevmodeText16<devmode::kResolutionName, devmode::kTextUnits>(input_.data(), c.name);
    publicOut_.dmYResolution = 72;  // shows that the public output is written, not copied
    ASSERT_EQ(Run(OEMDM_MERGE, Param(input_.data(), output_.data())), S_OK);
    // 600 is the resolution from ResetPublicDevmodes. With "300DPI" all four fields become 300;
    // with "720dpi" three stay 600 and the output's y resolution stays 72.
    const SHORT in = c.expected != 0 ? c.expected : 600;
    EXPECT_EQ(publicIn_.dmPrintQuality, in);
    EXPECT_EQ(publicIn_.dmYResolution, in);
    EXPECT_EQ(publicOut_.dmPrintQuality, in);
    EXPECT_EQ(publicOut_.dmYResolution, c.expected != 0 ? c.expected : 72);
  }
  // A resolution the public input already has changes nothing.
  Prepare();
  // The process name is still VQPRINT.EXE from the last case, so it is the equal resolution and
  // not the process that stops the override.
  PutInt32(input_, devmode::kResolutionOverride, 1);
  SetDevmodeText16<devmode::kResolutionName, devmode::kTextUnits>(input_.data(), u"600dpi");
  publicOut_.dmYResolution = 72;
  ASSERT_EQ(Run(OEMDM_MERGE, Param(input_.data(), output_.data())), S_OK);
  EXPECT_EQ(publicOut_.dmYResolution, 72);
}

// ---------------------------------------------------------------------------------------------
// The job counter in the registry.

class JobCounterTest : public DevmodeOperationTest {
 protected:
  std::vector<std::uint8_t> Counter() {
    // Indexing inserts what is missing, so a counter that was not written reads as empty, and the
    // key exists afterwards.
    return CurrentEnvironment().registry[kCounterKey]["iJobCount"].data;
  }

  // MERGE of a record that carries its own job-name number and user-name choice.
  Record Merge(HANDLE printer = MachinePrinterHandle()) {
    // Zeros apart from the header. Size, signature and version must all be right, or MERGE would
    // default the groups and lose the two values set below.
    Record input(kRenderDevmodeSize, 0);
    SetDevmodeUInt32<devmode::kSize>(input.data(), kRenderDevmodeSize);
    SetDevmodeUInt32<devmode::kSignature>(input.data(), kDevmodeSignature);
    SetDevmodeUInt32<devmode::kVersion>(input.data(), kDevmodeVersion);
    PutInt32(input, devmode::kJobNameNumber, 42);
    // Neither 0 nor 1, the two values the server check stores, so a 5 in the output means that the
    // check did not set the field.
    PutInt32(input, devmode::kUseCustomUserName, 5);
    Record output(kRenderDevmodeSize, 0);
    OEMDMPARAM param = Param(input.data(), output.data());
    param.hPrinter = printer;
    EXPECT_EQ(Run(OEMDM_MERGE, param), S_OK);
    return output;
  }
};

TEST_F(JobCounterTest, FirstUseCreatesTheCounter) {
  // Guards the premise: with a key already there, DEFAULT would leave the number at 0.
  ASSERT_FALSE(CurrentEnvironment().registry.contains(kCounterKey));
  const Record record = Defaults();
  const StoredValue& counter = CurrentEnvironment().registry[kCounterKey]["iJobCount"];
  EXPECT_EQ(counter.type, REG_SZ);
  // The stored text is five bytes long, one digit padded with NULs.
  EXPECT_EQ(std::string(counter.data.begin(), counter.data.end()), std::string("1\0\0\0\0", 5));
  EXPECT_TRUE(counter.narrowText);
  EXPECT_EQ(Int32At(record, devmode::kJobNameNumber), 1);

  // Once the counter exists, the record's number is its own.
  EXPECT_EQ(Int32At(Merge(), devmode::kJobNameNumber), 42);
}

TEST_F(JobCounterTest, ReadableCounterIsKeptAndTheServerDecidesTheUserName) {
  struct Case {
    const char* name;
    std::string_view counter;
    std::optional<std::string> server;
    std::int32_t useCustomUserName;
  };
  // Up to five bytes count as readable, with or without a NUL and even when empty. The server then
  // replaces the input's 5: 1 when the printer has one, 0 when it is local.
  const Case cases[] = {
      {"five digits, no NUL", std::string_view("12345", 5), std::nullopt, 0},
      {"five digits on a server", std::string_view("12345", 5), "\\\\PRINTS", 1},
      {"short value", std::string_view("9\0", 2), "\\\\PRINTS", 1},
      {"empty value", std::string_view(), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepCounter(c.counter);
    CurrentEnvironment().printer.server = c.server;
    const Record record = Merge();
    // Compared byte for byte: a readable counter is neither increased nor padded.
    EXPECT_EQ(Counter(), std::vector<std::uint8_t>(c.counter.begin(), c.counter.end()));
    EXPECT_EQ(Int32At(record, devmode::kUseCustomUserName), c.useCustomUserName);
    EXPECT_EQ(Int32At(record, devmode::kJobNameNumber), 42);
  }
  // A printer the spooler does not answer for is taken as a local one.
  CurrentEnvironment().printer.server = "\\\\PRINTS";
  EXPECT_EQ(
      Int32At(Merge(reinterpret_cast<HANDLE>(std::uintptr_t{0x5150})), devmode::kUseCustomUserName),
      0);
  // The server is still set and the printer is valid again, so the 0 comes from the failed
  // allocation.
  CurrentEnvironment().heapFailAt = 1;
  EXPECT_EQ(Int32At(Merge(), devmode::kUseCustomUserName), 0);
}

TEST_F(JobCounterTest, UnreadableCounterIsWrittenAfresh) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"key without the value", std::nullopt},
      {"value longer than the counter", std::string_view("123456", 6)},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    CurrentEnvironment().registry.erase(kCounterKey);
    // Indexing creates the key with no values in it, which differs from a missing key.
    CurrentEnvironment().registry[kCounterKey];
    if (value) KeepCounter(*value);
    const Record record = Merge();
    EXPECT_EQ(Counter(), std::vector<std::uint8_t>({'1', 0, 0, 0, 0}));
    // Writing the counter afresh does not touch the record's number; compare
    // FirstUseCreatesTheCounter, where DEFAULT without a key stores 1.
    EXPECT_EQ(Int32At(record, devmode::kJobNameNumber), 42);
    // The input's choice survives: when the counter had to be rewritten, the server does not
    // decide the user name.
    EXPECT_EQ(Int32At(record, devmode::kUseCustomUserName), 5);
  }
}

}  // namespace
}  // namespace vq::test
