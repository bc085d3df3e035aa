/*
 * Exercises the plug-in's text output along its two routes: text handed on to the host's own
 * printing, and faces whose names call for it drawn glyph by glyph as raster. The first fixture
 * puts a capture function in the host's text hook and looks at the brush that arrives there; the
 * second reads the stream a vector page writes. For glyph bitmaps the tests build the expected
 * pixels straight from the font, decode the pixels and positions out of the stream, and compare
 * the two. An interposed lock function lets one test make the bitmap route fail part-way.
 */
#include "vector/TextHooks.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "environment.h"
#include "gdi/textobjects.h"
#include "plugin/PluginFixture.h"
#include "plugin/raster/RasterDecoder.h"
#include "plugin/vector/VectorDrawingFixture.h"

// Bitmap locks fail while g_refuseLocks is set; every other lock is the engine's. The test
// binary's definition stands in front of the platform library's.
namespace {
// Shared by the whole binary, so a test that sets it must clear it again before anything else
// needs a lock.
bool g_refuseLocks = false;
}  // namespace
SURFOBJ* EngLockSurface(HSURF hsurf) {
  using Lock = SURFOBJ* (*)(HSURF);
  // The lookup is by mangled name, which encodes the single pointer parameter: a change to the
  // signature here or in the platform library needs a new string. RTLD_NEXT skips this definition
  // and finds the one behind it; a plain lookup could return this function and recurse without
  // end.
  static const auto engine = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "_Z14EngLockSurfacePv"));
  // A failed lookup looks just like a refused lock, so if the name goes stale every lock in the
  // binary fails.
  if (g_refuseLocks || engine == nullptr) return nullptr;
  return engine(hsurf);
}

namespace vq::test {
namespace {

using namespace std::string_literals;

// Each face name is registered against this one font file, so cases differ by name and not by
// glyph shapes. The tests need the file installed.
constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The foreground colour the host's own TextOut was handed, or -1 for none.
std::int64_t g_hostForeground = 0;
BOOL CaptureHostTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ* fore,
                        BRUSHOBJ*, POINTL*, MIX) {
  // Widening to 64 bits keeps a pattern brush's 0xFFFFFFFF (4294967295 here) apart from the -1
  // that stands for no brush.
  g_hostForeground = fore != nullptr ? static_cast<std::int64_t>(fore->iSolidColor) : -1;
  return TRUE;
}

class TextHooksTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    // Replaced after enabling, so that text the plug-in passes on ends in the capture and its
    // foreground can be read back.
    pdev()->hostHooks[kHookTextOut] = reinterpret_cast<PFN>(&CaptureHostTextOut);
  }
  // Does not register the face: a test calls SetFont for it first.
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
  // Only the first 15 bytes of the name count. "Very Long Name " is exactly 15, so the Eurostile
  // after it is not seen; "Super Eurostile" is 6 + 9 = 15 and just fits.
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
  // Seven two-byte characters and the space fill the 15 bytes, so "avant" starts past the cut and
  // must not match. The space also ends the last hex escape, which would otherwise take in the "a"
  // that follows.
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
    // A value the capture cannot store, so a call that never reaches the host fails the check
    // instead of passing on the previous case's colour.
    g_hostForeground = -2;
    EXPECT_EQ(TextOut(device_->surface(), objects->strobj(), objects->fontobj(), nullptr, nullptr,
                      c.opaque ? &opaque : nullptr, &fore, nullptr, nullptr, 0x0D0D),
              TRUE);
    EXPECT_EQ(g_hostForeground, c.expected) << c.name;
    // The black has to travel in a brush of the plug-in's own, because the caller may go on using
    // this one.
    EXPECT_EQ(fore.iSolidColor, c.colour) << "the caller's brush is left alone";
  }
}

TEST_F(TextHooksTest, TextAsBitmapIsRefusedInMonochrome) {
  CurrentEnvironment().system.SetFont("Sans", kSans);
  const auto objects = Text("Sans");
  BRUSHOBJ fore{0, nullptr, 0};
  // The refusal shows at both levels: FALSE from the free function, E_FAIL from the plug-in
  // object's method.
  EXPECT_FALSE(TextOutAsBitmap(device_->surface(), objects->strobj(), objects->fontobj(), nullptr,
                               nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
  EXPECT_EQ(plugin_->TextOutAsBitmap(device_->surface(), objects->strobj(), objects->fontobj(),
                                     nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D),
            E_FAIL);
}

}  // namespace
}  // namespace vq::test

namespace vq::test {
namespace {

class VectorTextTest : public VectorDrawingTest {
 protected:
  // Registers the face itself, unlike the helper of the other fixture, so one call is enough.
  std::unique_ptr<TextObjects> Text(const std::string& face, const std::string& text = "Hi") {
    CurrentEnvironment().system.SetFont(face, kSans);
    FontDescription font;
    font.face = face;
    font.height = 40;
    TextPlacement placement;
    placement.origin = {100, 200};
    return TextObjects::Make(text, font, placement);
  }
};

// The background goes down before the text in the opaque brush and its window is closed; the
// underline and strike-out follow the text in the text's colour.
TEST_F(VectorTextTest, TheBackgroundGoesBeforeTheTextAndTheExtraRectanglesAfter) {
  const auto text = Text("Sans");
  // Colours are 0x00bbggrr: 0xFF0000 is sent as 0,0,255 and 0x00FFFF as 255,255,0.
  Brush blue = MakeSolidBrush(0xFF0000);
  Brush yellow = MakeSolidBrush(0x00FFFF);
  RECTL opaque{90, 160, 200, 210};
  // The all-zero rectangle ends the list; without it the reader would run past the array.
  RECTL extra[] = {{100, 204, 160, 207}, {100, 180, 160, 182}, {0, 0, 0, 0}};
  Clip rect = MakeRectClip({0, 0, 1000, 1000});
  const std::string out = Written([&] {
    EXPECT_EQ(TextOut(surface(), text->strobj(), text->fontobj(), rect.get(), extra, &opaque, blue,
                      yellow, nullptr, 0x0D0D),
              TRUE);
  });
  // Rectangles go out as a corner and a size: 90,160 to 200,210 becomes PU90,160 and RR110,50. The
  // clip window is sent one pixel larger on each side, so 0 to 1000 becomes -1 to 1001.
  EXPECT_EQ(
      out,
      // the background, in its own window, closed again
      "MC1,240;PC7,255,255,0;SP7;IW-1,1001,1001,-1;PU90,160;RR110,50ERIW;"
      // the text's transparency (the pattern's not known yet), its palette and its blue
      // foreground; then the host prints the glyphs
      "\x1b%0A\x1b*v0N\x1b*v1O\x1b&p5S\x1b*v255a255b255c0I\x1b*v0a0b0c1I\x1b*v0a0b255c1I"
      "\x1b*v0t1S\x1b*v0a0b0c1I"
      // underline and strike-out in blue
      "\x1b&p1S\x1b%1BPC8,0,0,255;SP8;IW-1,1001,1001,-1;PU100,204;RR60,3ERPU100,180;RR60,2ER");
  // The expected stream holds no glyph bytes, so the trace is the evidence that the host was asked
  // to print the text.
  EXPECT_TRUE(Traced("host DrvUniTextOut"));
}

TEST_F(VectorTextTest, UnderAComplexClipEveryExtraRectangleIsDrawnInEachClipWindow) {
  const auto text = Text("Sans");
  Brush blue = MakeSolidBrush(0xFF0000);
  RECTL extra[] = {{100, 204, 160, 207}, {100, 180, 160, 182}, {0, 0, 0, 0}};
  // The two lower rectangles leave a gap from 120 to 130, which keeps the region complex. They are
  // expected in the stream right one first, not in the order given here.
  Clip region = MakeRegionClip({{0, 0, 300, 190}, {0, 190, 120, 400}, {130, 190, 300, 400}});
  const std::string out = Written([&] {
    EXPECT_EQ(TextOut(surface(), text->strobj(), text->fontobj(), region.get(), extra, nullptr,
                      blue, nullptr, nullptr, 0x0D0D),
              TRUE);
  });
  // Both rectangles are repeated whole for each window, and the window does the cutting: the one
  // at y 204 is sent even for the first window, which ends at 190.
  const std::string both = "PU100,204;RR60,3ERPU100,180;RR60,2ER";
  // With no opaque rectangle, the first switch to VQ-GL/2 is the one made for the extra
  // rectangles; the text's set-up before it is not compared.
  const size_t at = out.find("\x1b%1B");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at), "\x1b%1BPC7,0,0,255;SP7;IW-1,191,301,-1;" + both +
                                "IW129,401,301,189;" + both + "IW-1,401,121,189;" + both);
}

TEST_F(VectorTextTest, TheTextColourComesFromTheBrushThroughTextAsBlack) {
  struct Case {
    const char* name;
    const char* textAsBlack;
    ULONG colour;
    const char* foreground;
  };
  const Case cases[] = {
      {"blue", "FALSE", 0xFF0000, "\x1b*v0a0b255c1I"},
      {"blue as black", "TRUE", 0xFF0000, "\x1b*v0a0b0c1I"},
      {"white stays white", "TRUE", 0xFFFFFF, "\x1b*v255a255b255c1I"},
  };
  const auto text = Text("Sans");
  for (const Case& c : cases) {
    job_.description.features["TextAsBlack"] = c.textAsBlack;
    // Forgets the colour state left by the case before, since each case looks for the full colour
    // sequence in its own output.
    pdev()->currentColourSetting = -1;
    Brush fore = MakeSolidBrush(c.colour);
    const std::string out = Written([&] {
      TextOut(surface(), text->strobj(), text->fontobj(), nullptr, nullptr, nullptr, fore, nullptr,
              nullptr, 0x0D0D);
    });
    // The transparency command at the end pins the foreground as the last colour set. For "blue as
    // black" the same black command must therefore appear twice running.
    EXPECT_NE(out.find("\x1b*v0a0b0c1I"s + c.foreground + "\x1b*v0t1S"), std::string::npos)
        << c.name << ": " << out;
  }
}

// The pixels of every glyph as it was drawn: its bitmap from the font, cut to the clip bounds.
struct DrawnGlyph {
  // The page position of rows[0][0] after any cut: a bitmap starting at x 105 under a clip from
  // 110 has left 110, and its rows begin with the bitmap's sixth column.
  LONG left, top;
  std::vector<std::vector<bool>> rows;
};
// Reads the positions straight from the string object, so the text must have been made with its
// positions in it, not delivered in batches.
std::vector<DrawnGlyph> ExpectedGlyphs(TextObjects& text, const RECTL& clip) {
  std::vector<DrawnGlyph> glyphs;
  STROBJ* strobj = text.strobj();
  for (ULONG g = 0; g < strobj->cGlyphs; ++g) {
    const GLYPHPOS& pos = strobj->pgp[g];
    HGLYPH handle = pos.hg;
    GLYPHDATA* data = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(text.fontobj(), FO_GLYPHBITS, 1, &handle,
                                 reinterpret_cast<PVOID*>(&data)),
              1u);
    const GLYPHBITS& bits = *data->gdf.pgb;
    // The bitmap's corner is the glyph's position plus the origin the font gives for the bitmap.
    const LONG x0 = pos.ptl.x + bits.ptlOrigin.x, y0 = pos.ptl.y + bits.ptlOrigin.y;
    const LONG left = std::max(x0, clip.left), top = std::max(y0, clip.top);
    const LONG right = std::min(x0 + bits.sizlBitmap.cx, clip.right);
    const LONG bottom = std::min(y0 + bits.sizlBitmap.cy, clip.bottom);
    // A glyph wholly outside the clip adds no entry, so the list can be shorter than the text.
    if (left >= right || top >= bottom) continue;
    // Glyph rows are padded to whole bytes only, not to 32 bits as in ordinary bitmaps: 17 pixels
    // take 3 bytes.
    const LONG rowBytes = (bits.sizlBitmap.cx + 7) / 8;
    DrawnGlyph drawn{left, top, {}};
    for (LONG y = top; y < bottom; ++y) {
      std::vector<bool> row;
      for (LONG x = left; x < right; ++x) {
        const LONG sx = x - x0, sy = y - y0;
        // The leftmost pixel is the high bit: column 10 is in byte 1, shifted down by 5.
        row.push_back(((bits.aj[sy * rowBytes + sx / 8] >> (7 - sx % 8)) & 1) != 0);
      }
      drawn.rows.push_back(row);
    }
    glyphs.push_back(drawn);
  }
  return glyphs;
}

// The glyphs as the printer reads them back: each raster block's pixels and where it was put.
std::vector<DrawnGlyph> SentGlyphs(const std::string& spool) {
  // Pairs the decoded raster blocks with the cursor moves by order of appearance, the first move
  // with the first block.
  std::vector<DrawnGlyph> glyphs;
  std::string error;
  const auto blocks = DecodeRaster(spool, 1, &error);
  EXPECT_EQ(error, "");
  std::vector<std::pair<LONG, LONG>> places;
  for (size_t at = spool.find("\x1b*p"); at != std::string::npos;
       at = spool.find("\x1b*p", at + 1)) {
    int x = 0, y = 0;
    // Only an X move directly followed by a Y move converts both numbers. The search also stops at
    // the Y command of each pair, but there the X fails to match and nothing is added twice.
    if (std::sscanf(spool.c_str() + at, "\x1b*p%dX\x1b*p%dY", &x, &y) == 2)
      places.push_back({x, y});
  }
  // The loop below stops at the shorter list, so a mismatch is reported here without reading past
  // either.
  EXPECT_EQ(places.size(), blocks.size());
  for (size_t b = 0; b < blocks.size() && b < places.size(); ++b) {
    DrawnGlyph drawn{places[b].first, places[b].second, {}};
    for (const auto& bytes : blocks[b].rows) {
      std::vector<bool> row;
      // Goes by the block's width, not its byte count, so padding bits at the end of a row are
      // left out.
      for (std::int32_t x = 0; x < blocks[b].width; ++x) {
        row.push_back(((bytes[x / 8] >> (7 - x % 8)) & 1) != 0);
      }
      drawn.rows.push_back(row);
    }
    glyphs.push_back(drawn);
  }
  return glyphs;
}

TEST_F(VectorTextTest, GlyphBitmapsReachThePrinterAsTheFontDrewThem) {
  struct Case {
    const char* name;
    bool positionsInObject;
    RECTL clip;
    bool region;  // the clip's bounds as those of a two-rectangle region
  };
  const Case cases[] = {
      {"positions in the string, no cut", true, {0, 0, 1000, 1000}, false},
      {"positions in batches, top cut", false, {0, 0, 1000, 185}, false},
      {"left cut", true, {110, 0, 1000, 1000}, false},
      // A glyph cut at the bounds of a region keeps its pixels where the font put them.
      {"left and top cut by a region's bounds", true, {110, 175, 1000, 1000}, true},
  };
  for (const Case& c : cases) {
    CurrentEnvironment().system.SetFont("Eurostile", kSans);
    FontDescription font;
    font.face = "Eurostile";
    font.height = 40;
    TextPlacement placement;
    placement.origin = {100, 200};
    placement.positionsInObject = c.positionsInObject;
    // One glyph to a batch makes the three letters arrive in separate rounds when the string does
    // not hold the positions.
    placement.batchSize = 1;
    const auto text = TextObjects::Make(std::string("Hig"), font, placement);
    ASSERT_NE(text, nullptr);
    const LONG middle = (c.clip.top + c.clip.bottom) / 2;
    // The lower rectangle is one pixel narrower so the two cannot join into one. For the last case
    // they are 110,175 to 1000,587 and 110,587 to 999,1000: the bounds are still the case's clip,
    // and the missing column is far from the text.
    Clip clip = c.region ? MakeRegionClip({{c.clip.left, c.clip.top, c.clip.right, middle},
                                           {c.clip.left, middle, c.clip.right - 1, c.clip.bottom}})
                         : MakeRectClip(c.clip);
    ASSERT_EQ(clip->iDComplexity, c.region ? DC_COMPLEX : DC_RECT) << c.name;
    Brush blue = MakeSolidBrush(0xFF0000);
    const std::string out = Written([&] {
      EXPECT_EQ(TextOut(surface(), text->strobj(), text->fontobj(), clip.get(), nullptr, nullptr,
                        blue, nullptr, nullptr, 0x0D0D),
                TRUE)
          << c.name;
    });
    // The expected pixels come from the positions the string holds.
    TextPlacement inString;
    inString.origin = {100, 200};
    const auto whole = TextObjects::Make(std::string("Hig"), font, inString);
    const auto expected = ExpectedGlyphs(*whole, c.clip);
    const auto sent = SentGlyphs(out);
    ASSERT_EQ(sent.size(), expected.size()) << c.name;
    // Guards against two empty lists agreeing: each clip must leave some part of all three
    // letters.
    ASSERT_EQ(sent.size(), 3u) << c.name;
    for (size_t g = 0; g < sent.size(); ++g) {
      EXPECT_EQ(sent[g].left, expected[g].left) << c.name << " glyph " << g;
      EXPECT_EQ(sent[g].top, expected[g].top) << c.name << " glyph " << g;
      EXPECT_EQ(sent[g].rows, expected[g].rows) << c.name << " glyph " << g;
    }
    EXPECT_EQ(pdev()->glyphBitmapActive, 0);
    // The clip and brush of each pass are released at its end, so the count stays at two; a glyph
    // bitmap left undeleted would raise it.
    EXPECT_EQ(LiveEngineObjectCount(), objectsAtStart_ + 2)
        << c.name << ": the clip and brush only";
  }
}

// A glyph whose bitmap cannot be locked ends the text: false, the bitmap freed, and the glyph
// flags cleared for the images that follow.
TEST_F(VectorTextTest, AGlyphBitmapThatCannotBeLockedEndsTheText) {
  const auto text = Text("Eurostile");
  Brush blue = MakeSolidBrush(0xFF0000);
  // Text and brush are made before locks are refused, and the refusal is lifted before the checks,
  // so it covers the TextOut call alone.
  g_refuseLocks = true;
  const BOOL result = TextOut(surface(), text->strobj(), text->fontobj(), nullptr, nullptr, nullptr,
                              blue, nullptr, nullptr, 0x0D0D);
  g_refuseLocks = false;
  EXPECT_EQ(result, FALSE);
  // The failed glyph must leave no raster block behind in the stream.
  EXPECT_EQ(DecodeRaster(Spool(), 1).size(), 0u);
  EXPECT_EQ(pdev()->glyphBitmapActive, 0);
  EXPECT_EQ(pdev()->glyphBitmapColour, 0);
  EXPECT_EQ(LiveEngineObjectCount(), objectsAtStart_ + 1) << "the brush only";
}

}  // namespace
}  // namespace vq::test
