// The XML configuration file: the sibling path it lives at, the names it may have, the
// document's switches and cases, and the paper margins it gives margin emulation.
#include "settings/XmlConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "core/SiblingFiles.h"
#include "plugin/PluginFixture.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;

// A printable-area offset (x, y).
using Offset = std::pair<LONG, LONG>;

// Both strings go in unescaped, so callers must pass text that is valid inside an XML element.
std::string Case(const std::string& name, const std::string& data) {
  return "<case><name>" + name + "</name><data>" + data + "</data></case>";
}

// A configuration document for the component `component` whose margin switch holds `cases`.
std::string MarginDocument(const std::string& cases, const std::string& component = "Tolvek") {
  return "<?xml version=\"1.0\"?>\n<device><software><component><name>" + component +
         "</name></component></software>\n"
         "<helper><features><feature><name>VQ_Emulate_Margins</name>"
         "<switch><name>Paper_Dimensions</name>" +
         cases + "</switch></feature></features></helper></device>\n";
}

// Takes over a string allocated with LocalAlloc and frees it after copying, so the caller must not
// use the pointer again. A null becomes "(null)", which lets a failed lookup be compared like any
// other result.
std::u16string Owned(PWSTR text) {
  if (text == nullptr) return u"(null)";
  std::u16string copy(text);
  LocalFree(text);
  return copy;
}

// Gives each test its own temporary folder as the content of the driver directory, plus a paper
// and a GDIINFO that agree with each other: Letter in portrait at 600 dpi.
class XmlConfigTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and folder_
    // is taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "vq-xmlconfig-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    CurrentEnvironment().driver.filesFolder = folder_.string();
    PublishAndEnable();

    gdi_.ulLogPixelsX = gdi_.ulLogPixelsY = 600;
    // 5100 by 6600 pixels at 600 dpi is 8.5 by 11 inches, the same sheet as the 2159 by 2794
    // tenths of a millimetre below. The limit on margins is measured against this size.
    gdi_.szlPhysSize = {5100, 6600};
    gdi_.ptlPhysOffset = kUntouched;
    paper_.dmPaperWidth = 2159;
    paper_.dmPaperLength = 2794;
    paper_.dmOrientation = DMORIENT_PORTRAIT;
  }
  void TearDown() override {
    PluginTest::TearDown();
    // The error code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Binary mode keeps the bytes exactly as given, which the broken documents need. The temporary
  // stream closes at the end of the statement, so the file is complete before it is read.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

  // The offsets ReadXmlPaperMargins sets, or nothing when it fails; a failure must leave the
  // GDIINFO as it was.
  std::optional<Offset> Margins(PCWSTR fileName = u"margins.xml") {
    // Reset on every call, because an earlier success would leave its offsets behind and hide a
    // failure that changes the GDIINFO.
    gdi_.ptlPhysOffset = kUntouched;
    if (!ReadXmlPaperMargins(devobj(), &paper_, &gdi_, fileName)) {
      EXPECT_EQ(gdi_.ptlPhysOffset.x, kUntouched.x);
      EXPECT_EQ(gdi_.ptlPhysOffset.y, kUntouched.y);
      return std::nullopt;
    }
    return Offset(gdi_.ptlPhysOffset.x, gdi_.ptlPhysOffset.y);
  }
  // Overwrites the same file each time, so successive calls in one test also show that a changed
  // document is read anew.
  std::optional<Offset> MarginsOf(const std::string& document) {
    Write("margins.xml", document);
    return Margins();
  }

  // No test expects the offset (7, 7), so it cannot be mistaken for a result.
  static constexpr POINTL kUntouched = {7, 7};
  fs::path folder_;
  GDIINFO gdi_{};
  DEVMODEW paper_{};
};

TEST_F(XmlConfigTest, SiblingPathIsTheDriverDirectoryAndTheName) {
  const HANDLE printer = MachinePrinterHandle();
  EXPECT_EQ(Owned(SiblingFilePath(printer, u"QRNSTR.DLL")), u"C:\\VQ\\DRIVER\\QRNSTR.DLL");
  // Without a name the result is the directory itself, with its closing backslash.
  EXPECT_EQ(Owned(SiblingFilePath(printer, nullptr)), u"C:\\VQ\\DRIVER\\");
  // 13 units of directory and backslash leave room for 242 of name and the NUL; a path cut
  // to fit would name another file.
  EXPECT_EQ(Owned(SiblingFilePath(printer, std::u16string(242, u'n').c_str())).size(), 255u);
  // 13 + 243 units and the NUL make 257, one more than the 256 that the name above fills exactly.
  EXPECT_EQ(Owned(SiblingFilePath(printer, std::u16string(243, u'n').c_str())), u"(null)");

  // A backslash first or second in the driver path leaves no directory.
  for (const char* directory : {"", "C", "\\"}) {
    CurrentEnvironment().driver.directory = directory;
    EXPECT_EQ(Owned(SiblingFilePath(printer, u"QRNSTR.DLL")), u"(null)") << directory;
  }
  // Here the backslash is the third unit of the driver path, the earliest place that still yields
  // a directory.
  CurrentEnvironment().driver.directory = "C:";
  EXPECT_EQ(Owned(SiblingFilePath(printer, u"QRNSTR.DLL")), u"C:\\QRNSTR.DLL");
  EXPECT_EQ(Owned(SiblingFilePath(nullptr, u"QRNSTR.DLL")), u"(null)");
}

// The data holds a portrait pair and a landscape pair, and each number is scaled by resolution /
// 1200. At 600 dpi, 100_150 gives (50, 75) and 200_250 gives (100, 125). In landscape at 1200x600,
// x is 200 * 600 / 1200 = 100 and y is 250 * 1200 / 1200 = 250. The capital X in the case name
// shows that the paper key matches in either case.
TEST_F(XmlConfigTest, MarginsFollowTheOrientationAndTheResolutionOfEachAxis) {
  Write("margins.xml", MarginDocument(Case("8.50X11.00", "100_150_200_250")));
  struct Expect {
    short orientation;
    ULONG dpiX, dpiY;
    LONG x, y;
  };
  const Expect cases[] = {
      {DMORIENT_PORTRAIT, 600, 600, 50, 75},
      {DMORIENT_LANDSCAPE, 600, 600, 100, 125},
      {DMORIENT_PORTRAIT, 1200, 600, 100, 75},
      // The landscape pair is measured across the other axis' resolution.
      {DMORIENT_LANDSCAPE, 1200, 600, 100, 250},
  };
  for (const Expect& c : cases) {
    paper_.dmOrientation = c.orientation;
    gdi_.ulLogPixelsX = c.dpiX;
    gdi_.ulLogPixelsY = c.dpiY;
    EXPECT_EQ(Margins(), Offset(c.x, c.y))
        << "orientation " << c.orientation << " at " << c.dpiX << "x" << c.dpiY;
  }
}

TEST_F(XmlConfigTest, PaperKeyIsInchesWithTwoDecimals) {
  Write("margins.xml",
        MarginDocument(Case("8.50x11.00", "1200_1200_0_0") + Case("8.27x11.69", "2400_2400_0_0") +
                       Case("8.5x11", "3600_3600_0_0")));
  // 2159 / 254 is 8.50 and 2794 / 254 is 11.00, so the first case applies. "8.5x11" would have
  // given 1800: names are compared as text, not as numbers.
  EXPECT_EQ(Margins(), Offset(600, 600));
  // 2100 / 254 is 8.268 and 2970 / 254 is 11.693; rounded to two decimals they form the key
  // 8.27x11.69.
  paper_.dmPaperWidth = 2100;  // A4
  paper_.dmPaperLength = 2970;
  EXPECT_EQ(Margins(), Offset(1200, 1200));
  // 3.94x11.69 has no case, and this document has no default to fall back on.
  paper_.dmPaperWidth = 1000;
  EXPECT_EQ(Margins(), std::nullopt);
}

TEST_F(XmlConfigTest, DefaultCaseServesPaperWithoutItsOwnCase) {
  const std::string defaultCase = "<case_default><data>600_600_0_0</data></case_default>";
  // 600 * 600 / 1200 = 300 comes from the default; the A4 case would have given (0, 0).
  EXPECT_EQ(MarginsOf(MarginDocument(Case("8.27x11.69", "0_0_0_0") + defaultCase)),
            Offset(300, 300));
  EXPECT_EQ(MarginsOf(MarginDocument(Case("8.27x11.69", "0_0_0_0"))), std::nullopt);
  // A case whose data is empty gives nothing, and the default does not stand in for it.
  EXPECT_EQ(MarginsOf(MarginDocument(Case("8.50x11.00", "") + defaultCase)), std::nullopt);
}

// The component name is compared without regard to case or surrounding spaces, but as a whole:
// "Tolvek2" is refused although it begins with the right name.
TEST_F(XmlConfigTest, DocumentMustNameThePluginsComponent) {
  const std::string cases = Case("8.50x11.00", "1200_1200_0_0");
  EXPECT_EQ(MarginsOf(MarginDocument(cases, "tolvek")), Offset(600, 600));
  EXPECT_EQ(MarginsOf(MarginDocument(cases, " TOLVEK ")), Offset(600, 600));
  EXPECT_EQ(MarginsOf(MarginDocument(cases, "Tolvek2")), std::nullopt);
  EXPECT_EQ(MarginsOf(MarginDocument(cases, "")), std::nullopt);
  std::string noSoftware = MarginDocument(cases);
  // Both tags are renamed to words of equal length, so the document stays well formed and is
  // refused for its lack of a software element, not for a parse error.
  noSoftware.replace(noSoftware.find("software"), 8, "hardware");
  noSoftware.replace(noSoftware.find("/software"), 9, "/hardware");
  EXPECT_EQ(MarginsOf(noSoftware), std::nullopt);
}

TEST_F(XmlConfigTest, FileNameIsAPlainXmlNameOfTheDriverDirectory) {
  const std::string document = MarginDocument(Case("8.50x11.00", "1200_1200_0_0"));
  // A valid document is stored under the refused names too, so that margins.xmlx, margins.xm and
  // a..xml fail because of their names and not because the file is absent.
  for (const char* name : {"margins.xml", "margins.xmlx", "margins.xm", "a..xml", "x.xml"}) {
    Write(name, document);
  }
  struct Expect {
    std::u16string name;
    bool accepted;
  };
  const Expect cases[] = {
      {u"margins.xml", true},
      {u"MARGINS.XML", true},
      {u"x.xml", true},
      {u"margins.xmlx", false},
      {u"margins.xm", false},
      {u"a..xml", false},
      {u"..\\DRIVER\\margins.xml", false},
      {u"sub/margins.xml", false},
      {u"C:margins.xml", false},
      {u"C:\\VQ\\DRIVER\\margins.xml", false},
      {u".xml", false},  // no such file
      {u"", false},
      {std::u16string(252, u'm') + u".xml", false},  // longer than a name may be
  };
  for (const Expect& c : cases) {
    EXPECT_EQ(Margins(c.name.c_str()).has_value(), c.accepted) << Utf16ToUtf8(c.name);
  }
  gdi_.ptlPhysOffset = kUntouched;
  // Called directly because Margins always passes valid pointers; each null argument in turn must
  // give false.
  EXPECT_FALSE(ReadXmlPaperMargins(devobj(), &paper_, &gdi_, nullptr));
  EXPECT_FALSE(ReadXmlPaperMargins(devobj(), nullptr, &gdi_, u"margins.xml"));
  EXPECT_FALSE(ReadXmlPaperMargins(devobj(), &paper_, nullptr, u"margins.xml"));
  EXPECT_FALSE(ReadXmlPaperMargins(nullptr, &paper_, &gdi_, u"margins.xml"));
}

// Spaces, tabs, line breaks and underscores all separate numbers, and a run of them counts as one.
// A leading plus is accepted, missing numbers count as 0, and anything behind the fourth is
// ignored. A sign of minus, a stray letter or a number too large to hold rejects the whole data.
// The width limit is strict: 5098 scales to 2549, and twice that leaves 2 of 5100 pixels, while
// 5100 scales to 2550 and leaves none.
TEST_F(XmlConfigTest, MarginDataMustBeFourNumbersThatFitThePaper) {
  struct Expect {
    const char* data;
    std::optional<Offset> margins;
  };
  const Expect cases[] = {
      {"100 150\n200\t250", Offset(50, 75)},
      {"__100__150", Offset(50, 75)},  // the landscape pair left out counts as 0
      {"+100_150_0_0_junk", Offset(50, 75)},
      {"1O0_150_200_250", std::nullopt},  // a letter O for a zero
      {"100_150px_200_250", std::nullopt},
      {"-100_150_200_250", std::nullopt},
      {"99999999999999999999_0_0_0", std::nullopt},
      {"5100_0_0_0", std::nullopt},  // 2550 of 5100 pixels on either side leave nothing
      {"5098_0_0_0", Offset(2549, 0)},
      {"_ _", Offset(0, 0)},
  };
  for (const Expect& c : cases) {
    EXPECT_EQ(MarginsOf(MarginDocument(Case("8.50x11.00", c.data))), c.margins) << c.data;
  }
}

TEST_F(XmlConfigTest, BrokenDocumentsGiveNoMargins) {
  const std::string good = MarginDocument(Case("8.50x11.00", "1200_1200_0_0"));
  // In the document with a second root element, the first root alone would give valid margins; an
  // error anywhere makes the whole file unusable.
  for (const std::string& document : {
           good.substr(0, good.size() / 2),
           std::string(),
           std::string("\xFF\xFE\x00", 3),
           good + "<device/>",
           std::string("<device><software>"),
       }) {
    EXPECT_EQ(MarginsOf(document), std::nullopt) << document;
  }
  fs::remove(folder_ / "margins.xml");
  EXPECT_EQ(Margins(), std::nullopt);
  // The file written next does exist on disk, but the environment no longer maps the driver
  // directory to that folder, so opening it must fail.
  CurrentEnvironment().driver.filesFolder.reset();
  Write("margins.xml", good);
  EXPECT_EQ(Margins(), std::nullopt);
}

TEST_F(XmlConfigTest, LookupFindsTheNamedFeatureSwitchAndCase) {
  // Decoys surround the wanted entries: a feature whose matching name sits inside a label, a later
  // feature with the same name and switch, and a second helper block. "c data" is padded with
  // spaces to show that the data is trimmed.
  Write("config.xml", R"(<device>
  <software><component><name>Tolvek</name></component></software>
  <helper><features>
    <feature><name>Other</name><switch><name>S</name><case><name>c</name><data>other</data></case></switch></feature>
    <feature><label><name>Feature</name></label><switch><name>S</name><case_default><data>label</data></case_default></switch></feature>
    <feature><name>FEATURE</name>
      <switch><name>T</name><case><name>c</name><data>t data</data></case></switch>
      <switch><name>s</name>
        <case><name>d</name><data>d data</data></case>
        <case><name>c</name><data>  c data  </data></case>
        <case_default><data>default data</data></case_default>
      </switch>
    </feature>
    <feature><name>Feature</name><switch><name>S</name><case><name>c</name><data>second</data></case></switch></feature>
  </features></helper>
  <helper><features><feature><name>Elsewhere</name><switch><name>S</name><case_default><data>found</data></case_default></switch></feature></features></helper>
</device>)");
  ConfigDocument document;
  // The path is in the driver directory, which the environment maps to folder_. The document is
  // opened once and then serves all the lookups below.
  ASSERT_TRUE(OpenConfigDocument(document, u"C:\\VQ\\DRIVER\\config.xml"));
  ASSERT_TRUE(document.usable());
  struct Expect {
    const char16_t* feature;
    const char16_t* switchName;
    const char16_t* caseName;
    std::u16string data;
  };
  const Expect cases[] = {
      // The first feature whose own name matches; a name further down does not count.
      {u"feature", u"S", u"C", u"c data"},
      {u"Feature", u"s", u"d", u"d data"},
      {u"FEATURE", u"t", u"c", u"t data"},
      {u"feature", u"s", u"none", u"default data"},
      {u"feature", u"missing", u"c", u"(null)"},
      {u"Elsewhere", u"s", u"anything", u"found"},
      {u"Other", u"S", u"C", u"other"},
      {u"Other", u"S", u"d", u"(null)"},  // no case and no default
      {u"Missing", u"S", u"c", u"(null)"},
      {u"", u"S", u"c", u"(null)"},
  };
  // Feature, switch and case names all match without regard to case. For "feature", "s", "none" no
  // case fits and the switch's default answers, whereas a missing switch gives null because there
  // is no default to consult.
  for (const Expect& c : cases) {
    EXPECT_EQ(Owned(LookupSwitchData(document, c.feature, c.switchName, c.caseName)), c.data)
        << Utf16ToUtf8(c.feature) << "/" << Utf16ToUtf8(c.switchName) << "/"
        << Utf16ToUtf8(c.caseName);
  }
  EXPECT_EQ(Owned(LookupSwitchData(document, u"Other", u"S", nullptr)), u"(null)");
}

// A document that failed to open may still be passed to LookupSwitchData, which then returns null,
// so a caller can go on without treating the failure separately.
TEST_F(XmlConfigTest, UnusableDocumentAnswersNoLookup) {
  ConfigDocument document;
  EXPECT_FALSE(OpenConfigDocument(document, u"C:\\VQ\\DRIVER\\missing.xml"));
  EXPECT_FALSE(document.usable());
  EXPECT_EQ(
      Owned(LookupSwitchData(document, u"VQ_Emulate_Margins", u"Paper_Dimensions", u"8.50x11.00")),
      u"(null)");
  EXPECT_FALSE(OpenConfigDocument(document, nullptr));
}

}  // namespace
}  // namespace vq::test
