/*
 * Checks how colour tags are read from the printer's custom data and later sent to the spool.
 * Enabling the device context looks for the [VQToneWise] feature block and builds a linked list
 * with one node for each complete [SF] pair, holding the object type, the tag kind, the selected
 * option and that option's command. SendColourTags then walks this list for one object type and
 * writes the commands, remembering the type so that repeated calls stay silent. Custom data and
 * selected options therefore have to be in place before enabling.
 */
#include "devicecmd/ColourTags.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"
#include "win32/text.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

// A colour-tag block as printer descriptions write it: a colour map for text, two graphics
// tags of which one belongs to a feature without option, and a photo tag.
constexpr char kTagBlock[] =
    "*Other[x]data "
    "[F][VQToneWise]"
    "[SF][VQ_Text_ColorMap][Vivid]][C:*o3W061][Natural]][C:*o3W050][/SF]"
    "[SF][VQ_Graphics_Halftone][Smooth]][C:*t1J][Detail]][C:*t2J][/SF]"
    "[SF][VQ_Graphics_Trap][On]][C:&b1T][Off]][C:&b0T][/SF]"
    "[SF][VQ_Photos_Gamma][G1]][C:*g5G][/SF]"
    "[/F] more";

// A copy of a list node's four texts, which can be compared as a whole and outlives the list.
struct Node {
  std::u16string objectType, tagKind, option, command;
  bool operator==(const Node&) const = default;
};

// Found by GoogleTest through the namespace of Node, so that a failed comparison shows readable
// text.
void PrintTo(const Node& n, std::ostream* os) {
  *os << Utf16ToUtf8(n.objectType) << "/" << Utf16ToUtf8(n.tagKind) << "/" << Utf16ToUtf8(n.option)
      << "/" << Utf16ToUtf8(n.command);
}

class ColourTagsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    // Three features have a selected option. VQ_Graphics_Trap is left out on purpose, so its node
    // has no option and no command.
    job_.description.features["VQ_Text_ColorMap"] = "Vivid";
    job_.description.features["VQ_Graphics_Halftone"] = "Detail";
    job_.description.features["VQ_Photos_Gamma"] = "G1";
  }

  // Sets the data before enabling, because the tags are loaded by the time the call returns. The
  // spool is cleared so that only tags sent by the test are seen.
  void EnableWith(const std::string& customData) {
    job_.description.customData = customData;
    PublishAndEnable();
    device_->spool().Clear();
  }

  std::vector<Node> Nodes() {
    std::vector<Node> nodes;
    for (const ColourTagNode* n = pdev()->colourTagList; n != nullptr; n = n->next) {
      nodes.push_back({n->objectType, n->tagKind, n->optionKeyword, n->commandText});
    }
    return nodes;
  }
};

TEST_F(ColourTagsTest, ReadsOneNodePerPairWithTheSelectedOptionsCommand) {
  EnableWith(kTagBlock);
  EXPECT_EQ(pdev()->colourTagsLoaded, 1);
  // The header VQ_Text_ColorMap gives the type Text and the kind ColorMap; the option Vivid then
  // picks *o3W061 rather than the *o3W050 of Natural. Nodes keep the order of the pairs.
  const std::vector<Node> expected = {
      {u"Text", u"ColorMap", u"Vivid", u"*o3W061"},
      {u"Graphics", u"Halftone", u"Detail", u"*t2J"},
      {u"Graphics", u"Trap", u"", u""},
      {u"Photos", u"Gamma", u"G1", u"*g5G"},
  };
  EXPECT_EQ(Nodes(), expected);
}

// Malformed or cut data: every search stays inside the data, the block and the pair.
TEST_F(ColourTagsTest, ReadsMalformedBlocksWithinTheirBounds) {
  // One piece of custom data with the nodes it should give. An empty list means that no pair was
  // complete inside the block.
  struct Case {
    const char* name;
    std::string data;
    std::vector<Node> nodes;
  };
  // 300 characters, more than the 255 a node keeps.
  const std::string longCommand = "[C:" + std::string(300, 'x');
  const Case cases[] = {
      {"text no longer than the command marker",
       "[F][VQToneWise][SF][VQ_Text_ColorMap][Vivid]][C][/SF][/F]",
       {{u"Text", u"ColorMap", u"Vivid", u""}}},
      {"option at the end of the pair",
       "[F][VQToneWise][SF][VQ_Text_ColorMap][Vivid]][/SF]",
       {{u"Text", u"ColorMap", u"Vivid", u""}}},
      {"command without its closing bracket",
       "[F][VQToneWise][SF][VQ_Text_ColorMap][Vivid]][C:*o1W[/SF]",
       {{u"Text", u"ColorMap", u"Vivid", u"*o1W"}}},
      {"option not listed",
       "[F][VQToneWise][SF][VQ_Text_ColorMap][Other]][C:*o1W][/SF]",
       {{u"Text", u"ColorMap", u"Vivid", u""}}},
      {"header without bracket",
       "[F][VQToneWise][SF][VQ_Photos_Gamma[/SF]",
       {{u"Photos", u"Gamma", u"G1", u""}}},
      {"header with one part", "[F][VQToneWise][SF][VQ][/SF]", {{u"", u"", u"", u""}}},
      {"pair without its end", "[F][VQToneWise][SF][VQ_Photos_Gamma][G1]][C:*g5G]", {}},
      {"pairs after the block's end are not read",
       "[F][VQToneWise][/F][SF][VQ_Photos_Gamma][G1]][C:*g5G][/SF]",
       {}},
      {"block without its end runs to the end of the data",
       "[F][VQToneWise][SF][VQ_Photos_Gamma][G1]][C:*g5G][/SF]",
       {{u"Photos", u"Gamma", u"G1", u"*g5G"}}},
      {"the option is looked for after the header, not inside it",
       "[F][VQToneWise][SF][VQ_Text_ColorMap][Color]][C:*o3W1][/SF]",
       {{u"Text", u"ColorMap", u"Color", u"*o3W1"}}},
      {"long commands are cut to the node's room",
       "[F][VQToneWise][SF][VQ_Photos_Gamma][G1]" + longCommand + "][/SF]",
       {{u"Photos", u"Gamma", u"G1", std::u16string(255, u'x')}}},
      {"data ending right after the block start", "[F][VQToneWise]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row that looks for the option Color needs it selected, because the same word also begins
    // ColorMap in the header. The empty check comes first, since some rows have no node to look
    // at.
    job_.description.features["VQ_Text_ColorMap"] =
        c.nodes.empty() || c.nodes[0].option != u"Color" ? "Vivid" : "Color";
    EnableWith(c.data);
    // The flag tells that the block was found, not that it held any pair; rows without nodes
    // expect 1 as well.
    EXPECT_EQ(pdev()->colourTagsLoaded, 1);
    EXPECT_EQ(Nodes(), c.nodes);
    // Ends this round's device context so that the next one loads its own data. Tear-down disables
    // once more after the last row, so a repeated call has to be harmless.
    plugin_->DisablePDEV(devobj());
  }
}

TEST_F(ColourTagsTest, CustomDataWithoutTheBlockLoadsNothingAndSendsNothing) {
  // No data, a block with another name, and the right name without the [F] before it.
  for (const char* data : {"", "[F][VQTone]x[/F]", "[VQToneWise][SF][VQ_Text_ColorMap][/SF]"}) {
    SCOPED_TRACE(data);
    EnableWith(data);
    EXPECT_EQ(pdev()->colourTagsLoaded, 0);
    EXPECT_EQ(pdev()->colourTagList, nullptr);
    // Sending with an empty list must be harmless for each of the three types.
    for (PCWSTR type : {kColourTagText, kColourTagGraphics, kColourTagPhotos}) {
      SendColourTags(devobj(), type);
    }
    EXPECT_EQ(Spool(), "");
    plugin_->DisablePDEV(devobj());
  }
}

TEST_F(ColourTagsTest, ColourMapDigitsAreSentAsBytes) {
  EnableWith(kTagBlock);
  SendColourTags(devobj(), kColourTagText);
  // The digits 061 after the W go out as the bytes 0, 6 and 1, matching the count of 3 in the
  // command, and an escape byte is put in front.
  EXPECT_EQ(Spool(), "\x1b*o3W\x00\x06\x01"s);
  EXPECT_EQ(std::u16string(pdev()->lastColourTag), u"Text");
}

// A type's tags go out again only after another type's were sent. The graphics feature
// without option contributes no lone escape byte.
TEST_F(ColourTagsTest, SendsATypesTagsOnlyAfterAnotherTypes) {
  EnableWith(kTagBlock);
  struct Step {
    PCWSTR type;
    std::string written;
  };
  // The order matters, as each row depends on the type sent before it. Unknown has no tags and
  // writes nothing, yet it replaces the remembered type, so the photo tag is sent again after it.
  const Step steps[] = {
      {kColourTagGraphics, "\x1b*t2J"},
      {kColourTagGraphics, ""},
      {kColourTagText, "\x1b*o3W\x00\x06\x01"s},
      {kColourTagGraphics, "\x1b*t2J"},
      {kColourTagPhotos, "\x1b*g5G"},
      {u"Unknown", ""},
      {kColourTagPhotos, "\x1b*g5G"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Utf16ToUtf8(step.type));
    device_->spool().Clear();
    SendColourTags(devobj(), step.type);
    EXPECT_EQ(Spool(), step.written);
  }
}

TEST_F(ColourTagsTest, TagsGoStraightToTheSpoolWithoutLeavingVectorMode) {
  EnableWith(kTagBlock);
  // With the flag at 1, a PCL write would first send ESC%0A. Here the flag must stay up and the
  // tag must be the only chunk.
  pdev()->inVectorMode = 1;
  SendColourTags(devobj(), kColourTagPhotos);
  EXPECT_EQ(Spool(), "\x1b*g5G");
  EXPECT_EQ(pdev()->inVectorMode, 1);
  ASSERT_EQ(device_->spool().chunks().size(), 1u);
  EXPECT_EQ(device_->spool().chunks()[0].route, host::SpoolRoute::ProcsWrite);
}

TEST_F(ColourTagsTest, PlainTagsAreCutTo31Bytes) {
  // The node has room for all 40 characters, so the cut to 31 happens on sending; the escape byte
  // is not counted in it.
  EnableWith("[F][VQToneWise][SF][VQ_Photos_Gamma][G1]][C:" + std::string(40, 'a') + "][/SF]");
  SendColourTags(devobj(), kColourTagPhotos);
  EXPECT_EQ(Spool(), "\x1b" + std::string(31, 'a'));
}

}  // namespace
}  // namespace vq::test
