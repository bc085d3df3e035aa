/*
 * Runs the driver string loader, the block parser beneath it and the help file path builder
 * against a simulated machine. A test describes the driver through the shared environment (string
 * tables by language, dependent files, directories, user language), makes the call and compares
 * the converted text. The fixture resets that environment before each test and compares the heap
 * block count afterwards, so a test must release what it is given. The loader works inside a
 * CallScope, which holds the string library and the language found for one call.
 */
#include "jobcontrol/DriverStrings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/CallScope.h"
#include "environment.h"
#include "win32/heap.h"
#include "win32/modules.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace vq::test {
namespace {

constexpr LANGID kEnglishUs = 0x0409;
constexpr LANGID kEnglishUk = 0x0809;
constexpr LANGID kGerman = 0x0407;
constexpr LANGID kSwissGerman = 0x0807;
constexpr LANGID kFrench = 0x040C;

class DriverStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEnvironment();
    machine().driver.strings.clear();
    // Taken after the reset and the clear, so that blocks they allocate or free don't count as a
    // difference in TearDown.
    heapBlocksAtStart_ = LiveHeapBlocks();
  }
  void TearDown() override { EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_); }

  static Environment& machine() { return CurrentEnvironment(); }

  // String `number` as a fresh call loads it, or nothing.
  static std::optional<std::string> Load(UINT number) {
    CallScope scope;
    WCHAR text[kDriverStringUnits];
    // The marker makes the check below meaningful: a failed load has to write the terminator
    // itself, since the buffer is otherwise uninitialised.
    text[0] = u'?';
    if (!LoadDriverString(scope, MachinePrinterHandle(), number, text)) {
      EXPECT_EQ(text[0], u'\0');
      return std::nullopt;
    }
    return Utf16ToUtf8(text);
  }

  size_t heapBlocksAtStart_ = 0;
};

// The numbers sit on block edges: 0 and 15 are the first and last entries of block 1, 16 opens
// block 2, 159 closes block 10 and 176 opens block 12.
TEST_F(DriverStringsTest, NumbersFindTheirBlockAndPosition) {
  // 174 is entry 14 of block 11 (strings 160 to 175); its neighbours tell a wrong block or
  // position apart.
  machine().driver.strings[kEnglishUs] = {{0, "zero"},      {15, "fifteen"}, {16, "sixteen"},
                                          {159, "s159"},    {160, "s160"},   {173, "s173"},
                                          {174, "Unknown"}, {175, "s175"},   {176, "s176"}};
  const std::map<UINT, std::string> expected = {
      {0, "zero"},   {15, "fifteen"},  {16, "sixteen"}, {159, "s159"},
      {160, "s160"}, {174, "Unknown"}, {175, "s175"},   {176, "s176"},
  };
  for (const auto& [number, text] : expected) EXPECT_EQ(Load(number), text) << number;
  // 161 lies in block 11, which exists because its neighbours are set. 200 lies in block 13 (192
  // to 207), where no string is set. Both must end in the same result.
  EXPECT_EQ(Load(161), std::nullopt) << "an empty entry counts as missing";
  EXPECT_EQ(Load(200), std::nullopt) << "a missing block";
}

TEST_F(DriverStringsTest, LongStringIsCutTo255Units) {
  // Cutting counts as success: Load returns the shortened text, not nullopt.
  machine().driver.strings[kEnglishUs][174] = std::string(300, 'x');
  EXPECT_EQ(Load(174), std::string(255, 'x'));
}

// The order tried is the user's exact language, then one with the same primary language, then US
// English. German 0x0407 and Swiss German 0x0807 share the primary language 0x07, so the second
// row finds the Swiss text even though French is also present.
TEST_F(DriverStringsTest, MissingUserLanguageFallsBack) {
  struct Case {
    const char* name;
    std::vector<LANGID> libraryLanguages;
    LANGID user;
    std::optional<LANGID> found;  // the language whose text comes back
    // When nothing is found this is still US English, the last language tried, as the final row
    // shows.
    LANGID languageAfter;
  };
  const Case cases[] = {
      {"the user's own language", {kFrench, kGerman}, kGerman, kGerman, kGerman},
      {"same primary language", {kFrench, kSwissGerman}, kGerman, kSwissGerman, kSwissGerman},
      {"US English for another English", {kEnglishUs}, kEnglishUk, kEnglishUs, kEnglishUs},
      {"US English when nothing matches", {kFrench, kEnglishUs}, kGerman, kEnglishUs, kEnglishUs},
      {"French only for a German user", {kFrench}, kGerman, std::nullopt, kEnglishUs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine().driver.strings.clear();
    for (LANGID language : c.libraryLanguages) {
      // The text carries the language number, so the result shows which table it came from: German
      // 0x0407 gives "text 1031".
      machine().driver.strings[language][174] = "text " + std::to_string(language);
    }
    machine().system.uiLanguage = c.user;
    const std::optional<std::string> text = Load(174);
    if (c.found) {
      EXPECT_EQ(text, "text " + std::to_string(*c.found));
    } else {
      EXPECT_EQ(text, std::nullopt);
    }
    // The fallback holds for the rest of the call; the next call starts from the user again.
    EXPECT_EQ(CallScopeUiLanguage(), c.languageAfter);
    // A new scope is what brings the user's language back. Load's own scope has already ended
    // here, yet the check above still sees the fallback.
    CallScope next;
    EXPECT_EQ(CallScopeUiLanguage(), c.user);
  }
}

TEST_F(DriverStringsTest, ScopeLoadsTheSiblingLibraryOnceAndFreesIt) {
  machine().driver.strings[kEnglishUs] = {{1, "one"}, {174, "Unknown"}};
  // Declared outside the block so that the handle can still be looked up after the scope has
  // ended.
  HMODULE library = nullptr;
  {
    CallScope scope;
    WCHAR text[kDriverStringUnits];
    ASSERT_TRUE(LoadDriverString(scope, MachinePrinterHandle(), 174, text));
    library = scope.stringLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Utf16ToUtf8(LoadedModulePath(library)), "C:\\VQ\\DRIVER\\QRNSTR.DLL");
    // String 1 is in another block than 174, but the second load must reuse the module handle the
    // scope already holds.
    ASSERT_TRUE(LoadDriverString(scope, MachinePrinterHandle(), 1, text));
    EXPECT_EQ(scope.stringLibrary(), library);
  }
  EXPECT_TRUE(LoadedModulePath(library).empty()) << "the library outlived its scope";
}

TEST_F(DriverStringsTest, LibraryOutsideTheDriverDirectoryIsLoadedByItsBareName) {
  machine().driver.strings[kEnglishUs][174] = "Unknown";
  // With no directory to put in front, the string library has to be found by file name alone.
  machine().driver.directory = "";
  machine().driver.path = "UNIDRV.DLL";
  EXPECT_EQ(Load(174), "Unknown");
}

TEST_F(DriverStringsTest, NoStringWithoutTheLibrary) {
  machine().driver.strings[kEnglishUs][174] = "Unknown";
  // The string is still defined, so the failure comes from the list, which no longer names
  // QRNSTR.DLL.
  machine().driver.dependentFiles = {"QRNREN.DLL", "QRNEVT.DLL"};
  EXPECT_EQ(Load(174), std::nullopt);
}

// A block as bytes: each entry a 16-bit count and its units.
std::vector<std::uint8_t> Block(const std::vector<std::u16string>& entries) {
  std::vector<std::uint8_t> bytes;
  auto put = [&bytes](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (const std::u16string& entry : entries) {
    put(static_cast<char16_t>(entry.size()));
    for (char16_t unit : entry) put(unit);
  }
  return bytes;
}

TEST_F(DriverStringsTest, BlockIsReadWithinItsBytes) {
  WCHAR text[kDriverStringUnits];
  // The entries take 6, 2 and 8 bytes, 16 in all. Entry 2 starts at byte 8 and needs 6 bytes after
  // its count, so a size of 14 leaves 4 and a size of 15 leaves 5; both must fail. With a size of
  // 3, entry 0 claims 4 bytes where 1 remains, so skipping it must fail too.
  const std::vector<std::uint8_t> block = Block({u"ab", u"", u"cde"});
  const auto size = static_cast<DWORD>(block.size());
  ASSERT_TRUE(StringFromBlock(block.data(), size, 2, text));
  EXPECT_EQ(std::u16string(text), u"cde");
  EXPECT_FALSE(StringFromBlock(block.data(), size, 1, text)) << "empty entry";
  EXPECT_FALSE(StringFromBlock(block.data(), size, 3, text)) << "past the last entry";
  EXPECT_FALSE(StringFromBlock(block.data(), size - 2, 2, text)) << "last entry cut short";
  EXPECT_FALSE(StringFromBlock(block.data(), size - 1, 2, text)) << "odd byte count";
  EXPECT_FALSE(StringFromBlock(block.data(), 3, 2, text)) << "skipped entry runs past the end";
  // The buffer held "cde" after the successful read, so an empty string here shows that failure
  // clears old text.
  EXPECT_EQ(text[0], u'\0');

  // A count that claims more than the block holds.
  std::vector<std::uint8_t> lying = Block({u"abc"});
  // The count becomes 255 units, or 510 bytes, with 6 bytes present. Index 0 tests reading such an
  // entry, index 1 tests stepping over it.
  lying[0] = 0xFF;
  EXPECT_FALSE(StringFromBlock(lying.data(), static_cast<DWORD>(lying.size()), 0, text));
  EXPECT_FALSE(StringFromBlock(lying.data(), static_cast<DWORD>(lying.size()), 1, text));
  EXPECT_FALSE(StringFromBlock(nullptr, 0, 0, text));
}

class HelpFilePathTest : public DriverStringsTest {
 protected:
  // HelpFilePath hands its block to the caller, so the text is copied before LocalFree.
  static std::optional<std::string> Path() {
    WCHAR* path = HelpFilePath(MachinePrinterHandle());
    if (path == nullptr) return std::nullopt;
    std::string text = Utf16ToUtf8(path);
    LocalFree(path);
    return text;
  }
};

// The two letters after QRNH follow the language. Both Chinese rows share the primary language
// 0x04 and differ in the sublanguage, so the primary part alone can't choose the code. Swahili
// shows the fallback to EN.
TEST_F(HelpFilePathTest, NameCarriesTheUserLanguageCode) {
  const std::map<LANGID, std::string> cases = {
      {0x0407, "C:\\TEMP\\QRNHDEXY.HLP"},  // German
      {0x0416, "C:\\TEMP\\QRNHPTXY.HLP"},  // Brazilian Portuguese
      {0x0404, "C:\\TEMP\\QRNHHTXY.HLP"},  // traditional Chinese
      {0x0804, "C:\\TEMP\\QRNHHCXY.HLP"},  // simplified Chinese
      {0x0441, "C:\\TEMP\\QRNHENXY.HLP"},  // Swahili
      {0x041F, "C:\\TEMP\\QRNHTRXY.HLP"},  // Turkish
  };
  for (const auto& [language, expected] : cases) {
    machine().system.uiLanguage = language;
    EXPECT_EQ(Path(), expected) << std::hex << language;
  }
}

TEST_F(HelpFilePathTest, FirstHelpFileInAnyCaseIsTaken) {
  machine().system.uiLanguage = kFrench;
  // The lower-case name comes first and wins over QRNHLXY.HLP: its "ab" ends up in the result, in
  // upper case.
  machine().driver.dependentFiles = {"QRNREN.DLL", "qrnhlab.hlp", "QRNHLXY.HLP"};
  EXPECT_EQ(Path(), "C:\\TEMP\\QRNHFRAB.HLP");
}

// Every "L" and "." ends a part, so two of them side by side leave an empty part.
TEST_F(HelpFilePathTest, AdjacentSeparatorsLeaveAnEmptyPart) {
  machine().system.uiLanguage = 0x0409;
  const std::map<std::string, std::string> cases = {
      {"QRNHL.HLP", "C:\\TEMP\\QRNHEN.HLP"},
      {"QRNHLLXY.HLP", "C:\\TEMP\\QRNHEN.HLP"},
      {"C:\\DRIVERS\\QRNHLX.LP", "C:\\TEMP\\QRNHENX.HLP"},
  };
  for (const auto& [file, expected] : cases) {
    machine().driver.dependentFiles = {file};
    EXPECT_EQ(Path(), expected) << file;
  }
}

// A missing help file isn't a failure: the caller gets a directory with its trailing backslash and
// no file name.
TEST_F(HelpFilePathTest, WithoutHelpFileThePathIsTheTemporaryDirectory) {
  machine().driver.dependentFiles = {"QRNREN.DLL", "QRNSTR.DLL"};
  EXPECT_EQ(Path(), "C:\\TEMP\\");
  machine().driver.dependentFiles.clear();
  EXPECT_EQ(Path(), "C:\\TEMP\\");
}

TEST_F(HelpFilePathTest, NoPathThatWouldNotFit) {
  // The directory is 3 + 250 + 1 = 254 characters. A 12-character name such as QRNHENXY.HLP would
  // bring it to 266, beyond the 260 of MAX_PATH.
  machine().system.tempPath = "C:\\" + std::string(250, 'T') + "\\";
  EXPECT_EQ(Path(), std::nullopt);
  EXPECT_EQ(HelpFilePath(nullptr), nullptr) << "no driver information";
}

}  // namespace
}  // namespace vq::test
