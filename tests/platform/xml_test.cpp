// The XML reader: documents of the driver directory, selections in document order, element
// text, and the documents and expressions it refuses without throwing.
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "environment.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, which the environment presents as the driver directory
// C:\VQ\DRIVER. Documents are written under the real path and loaded under the driver's path.
class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vq-xml-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
    // the name of the new folder afterwards. A failure here is fatal, since the tests would
    // otherwise write elsewhere.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    vq::Environment machine = vq::Environment::Default();
    machine.driver.directory = "C:\\VQ\\DRIVER";
    machine.driver.filesFolder = folder_.string();
    vq::ResetEnvironment(std::move(machine));
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw when the folder cannot be removed.
    fs::remove_all(folder_, ignored);
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following Load reads it. Binary mode keeps the bytes as given, which the UTF-16 document
    // needs.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Writes the document and loads it through its driver-directory path.
  bool LoadText(const std::string& text) {
    Write("config.xml", text);
    return document_.Load(u"C:\\VQ\\DRIVER\\config.xml");
  }
  std::vector<std::u16string> Texts(const std::vector<vq::XmlNode>& nodes) {
    std::vector<std::u16string> texts;
    for (vq::XmlNode node : nodes) texts.push_back(document_.Text(node));
    return texts;
  }

  fs::path folder_;
  vq::XmlDocument document_;
};

// Built for the awkward cases: a name with blanks and a line break around its text, one with a
// nested element, and a processing instruction that is also called name.
constexpr char kDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<device>
  <software>
    <component><name>  First
    </name></component>
    <component><name>Se<b>con</b>d</name><name>Other</name></component>
  </software>
  <helper><features><feature x="1"><name>F</name><?name not an element?></feature></features>
  </helper>
</device>
)";

TEST_F(XmlDocumentTest, SelectsElementsInDocumentOrderAndReadsTheirText) {
  ASSERT_TRUE(LoadText(kDocument));
  ASSERT_TRUE(document_.usable());
  const vq::XmlNode top = document_.Document();
  ASSERT_TRUE(top);

  const std::vector<vq::XmlNode> components = document_.Select(top, u"device/software/component");
  ASSERT_EQ(components.size(), 2u);
  // Text joins everything below the element and drops the blanks at either end.
  EXPECT_EQ(Texts(components), (std::vector<std::u16string>{u"First", u"SecondOther"}));
  // A relative path starts at the given node, so the first component's name is not among the
  // results.
  EXPECT_EQ(Texts(document_.Select(components[1], u"name")),
            (std::vector<std::u16string>{u"Second", u"Other"}));
  // The search covers all depths and includes the name inside the feature. The processing
  // instruction called name is left out, otherwise there would be five.
  EXPECT_EQ(Texts(document_.Select(top, u"//name")),
            (std::vector<std::u16string>{u"First", u"Second", u"Other", u"F"}));

  const vq::XmlNode name = document_.FirstChild(components[1], u"name");
  EXPECT_EQ(document_.Text(name), u"Second");
  EXPECT_EQ(document_.Parent(name), components[1]);
  // Element names are exact, and only elements are children of a name.
  EXPECT_FALSE(document_.FirstChild(components[1], u"Name"));
  // at() throws on an empty selection, which fails the test instead of reading past the vector.
  const vq::XmlNode feature = document_.Select(top, u"//feature").at(0);
  EXPECT_EQ(document_.Text(document_.FirstChild(feature, u"name")), u"F");
  ASSERT_EQ(document_.Select(feature, u"name").size(), 1u);

  // The top element has no enclosing element; the document node is no element.
  const vq::XmlNode device = document_.Select(top, u"device").at(0);
  EXPECT_FALSE(document_.Parent(device));
  EXPECT_FALSE(document_.Parent(top));
}

TEST_F(XmlDocumentTest, ExpressionsThatSelectNoElementsGiveNothing) {
  ASSERT_TRUE(LoadText(kDocument));
  const vq::XmlNode top = document_.Document();
  // In order: an attribute, a number, two malformed paths, an empty one, text nodes, an unknown
  // variable and a name that does not occur. Callers get the same empty list for each and cannot
  // tell a bad expression from one without matches.
  for (const char16_t* path : {u"//feature/@x", u"count(//name)", u"//[", u"device/", u"",
                               u"//name/text()", u"$undefined", u"//missing"}) {
    EXPECT_TRUE(document_.Select(top, path).empty()) << vq::Utf16ToUtf8(path);
  }
  // A default-constructed node stands for no node; every query accepts it and answers with an
  // empty result.
  EXPECT_TRUE(document_.Select(vq::XmlNode(), u"//name").empty());
  EXPECT_EQ(document_.Text(vq::XmlNode()), u"");
  EXPECT_FALSE(document_.FirstChild(vq::XmlNode(), u"name"));
}

TEST_F(XmlDocumentTest, DocumentsThatDoNotLoadCompletelyAreUnusable) {
  // Empty, wrongly nested, with two top elements, with text or CDATA outside the top element,
  // unclosed, or without an element at all.
  const char* const documents[] = {
      "",
      "<device><software></device>",
      "<device/><second/>",
      "<device/>junk",
      "junk<device/>",
      "<![CDATA[x]]><device/>",
      "<device>text",
      "just text",
  };
  // The same document object is reused, so each failure must also leave it unusable and without a
  // document node.
  for (const char* text : documents) {
    EXPECT_FALSE(LoadText(text)) << text;
    EXPECT_FALSE(document_.usable());
    EXPECT_FALSE(document_.Document());
  }
}

TEST_F(XmlDocumentTest, OnlyFilesOfTheDriverDirectoryLoad) {
  Write("config.xml", "<device/>");
  // The file on disk is named in lower case; directory and file name are matched without regard to
  // case.
  EXPECT_TRUE(document_.Load(u"c:\\vq\\driver\\CONFIG.XML"));
  // A failed load leaves nothing of the document it replaced.
  EXPECT_FALSE(document_.Load(u"C:\\VQ\\DRIVER\\missing.xml"));
  EXPECT_FALSE(document_.usable());
  // The parent directory, a path with dot-dot and a bare name are all refused, although the second
  // would lead back to the right folder.
  EXPECT_FALSE(document_.Load(u"C:\\VQ\\config.xml"));
  EXPECT_FALSE(document_.Load(u"C:\\VQ\\DRIVER\\..\\DRIVER\\config.xml"));
  EXPECT_FALSE(document_.Load(u"config.xml"));
}

TEST_F(XmlDocumentTest, ReadsDocumentsInUtf16) {
  // "<a>é</a>" in UTF-16 with its byte order mark.
  const std::string text("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
  // The 18 bytes are two for the byte order mark and two for each of eight characters. The length
  // is passed explicitly because every second byte of this text is 0 and would end a C string.
  ASSERT_TRUE(LoadText(text));
  EXPECT_EQ(document_.Text(document_.Select(document_.Document(), u"a").at(0)), u"\u00E9");
}

}  // namespace
