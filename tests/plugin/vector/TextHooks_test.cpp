#include "vector/TextHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "environment.h"
#include "gdi/textobjects.h"
#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The foreground colour the host's own TextOut was handed, or -1 for none.
std::int64_t g_hostForeground = 0;
BOOL CaptureHostTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ* fore,
                        BRUSHOBJ*, POINTL*, MIX) {
  g_hostForeground = fore != nullptr ? static_cast<std::int64_t>(fore->iSolidColor) : -1;
  return TRUE;
}

class TextHooksTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    pdev()->hostHooks[kHookTextOut] = reinterpret_cast<PFN>(&CaptureHostTextOut);
  }
  std::unique_ptr<TextObjects> Text(const std::string& face, const std::string& text = "Hi") {
    FontDescription font;
    font.face = face;
    font.height = 40;
    TextPlacement placement;
    placement.origin = {100, 200};
    return TextObjects::Make(text, font, placement);
  }
};

TEST_F(TextHooksTest, OnlyAvantGardeAndEurostileFacesAreDrawnAsBitmaps) {
  struct Case {
    const char* face;
    bool bitmaps;
  };
  const Case cases[] = {
      {"ITC Avant Garde", true},
      {"Eurostile Bold", true},
      {"Avenir", false},
      {"Arial", false},
      {"Very Long Name Eurostile", false},  // past the 15 bytes compared
      {"Super Eurostile", true},            // ends within them
  };
  for (const Case& c : cases) {
    CurrentEnvironment().system.SetFont(c.face, kSans);
    const auto objects = Text(c.face);
    ASSERT_NE(objects, nullptr) << c.face;
    EXPECT_EQ(FaceNameNeedsBitmaps(objects->fontobj()), c.bitmaps) << c.face;
  }
  EXPECT_FALSE(FaceNameNeedsBitmaps(nullptr));
}

// A UTF-8 code page: the 15-byte cut never leaves half a character behind.
TEST_F(TextHooksTest, TheFaceNameCutKeepsWholeCharacters) {
  CurrentEnvironment().system.ansiCodePage = 65001;
  const std::string face = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 avant";
  CurrentEnvironment().system.SetFont(face, kSans);
  const auto objects = Text(face);
  ASSERT_NE(objects, nullptr);
  EXPECT_FALSE(FaceNameNeedsBitmaps(objects->fontobj()));
}

TEST_F(TextHooksTest, TextAsBlackTurnsPlainColouredTextBlackOffVectorPages) {
  struct Case {
    const char* name;
    ULONG colour;
    bool opaque;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"blue", 0x00FF0000, false, 0},
      {"white stays white", 0x00FFFFFF, false, 0x00FFFFFF},
      {"with a background", 0x00FF0000, true, 0x00FF0000},
      {"pattern brush", 0xFFFFFFFF, false, 0},
  };
  pdev()->textAsBlack = 1;
  CurrentEnvironment().system.SetFont("Sans", kSans);
  const auto objects = Text("Sans");
  for (const Case& c : cases) {
    BRUSHOBJ fore{c.colour, nullptr, 0};
    RECTL opaque{0, 0, 10, 10};
    g_hostForeground = -2;
    EXPECT_EQ(TextOut(device_->surface(), objects->strobj(), objects->fontobj(), nullptr, nullptr,
                      c.opaque ? &opaque : nullptr, &fore, nullptr, nullptr, 0x0D0D),
              TRUE);
    EXPECT_EQ(g_hostForeground, c.expected) << c.name;
    EXPECT_EQ(fore.iSolidColor, c.colour) << "the caller's brush is left alone";
  }
}

TEST_F(TextHooksTest, TextAsBitmapIsRefusedInMonochrome) {
  CurrentEnvironment().system.SetFont("Sans", kSans);
  const auto objects = Text("Sans");
  BRUSHOBJ fore{0, nullptr, 0};
  EXPECT_FALSE(TextOutAsBitmap(device_->surface(), objects->strobj(), objects->fontobj(), nullptr,
                               nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
  EXPECT_EQ(plugin_->TextOutAsBitmap(device_->surface(), objects->strobj(), objects->fontobj(),
                                     nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D),
            E_FAIL);
}

}  // namespace
}  // namespace vq::test
