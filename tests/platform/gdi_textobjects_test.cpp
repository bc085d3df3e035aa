// The text objects: glyph positions and their enumeration, glyph bits that match the screen
// DC's bitmaps, the font's metrics block and the objects' life.
#include "gdi/textobjects.h"
#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "environment.h"
#include "win32/text.h"

namespace {

// Each FIXED lists its fraction before its whole part, so {0, 1} is 1.0 and this is the identity.
// GetGlyphOutlineW needs a matrix even when nothing is to be transformed.
constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The screen DC's view of the same font, to check the text objects against.
class ScreenFont {
 public:
  // The LOGFONTW comes from the same description the text objects are made of, so both sides ask
  // for one font. The font selected before is kept for the destructor to put back.
  explicit ScreenFont(const vq::FontDescription& font) {
    const LOGFONTW request = vq::LogFontFor(font);
    dc_ = GetDC(nullptr);
    font_ = CreateFontIndirectW(&request);
    previous_ = SelectObject(dc_, font_);
  }
  // The order matters: a font still selected into a DC can't be properly deleted, so the old one
  // goes back first, and the DC is released last. The fixture counts live GDI objects at the end
  // of the test and would report a leftover.
  ~ScreenFont() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
    ReleaseDC(nullptr, dc_);
  }
  // Asks for the range from c to c, so exactly one width is written and a single INT is room
  // enough.
  LONG Width(char16_t c) const {
    INT width = 0;
    EXPECT_TRUE(GetCharWidth32W(dc_, c, c, &width));
    return width;
  }
  TEXTMETRICW Metrics() const {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
    return tm;
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

using GdiTextObjectsTest = GdiLeakCheckedTest;

// Walks a pen along the baseline by the screen font's widths and expects each glyph where the pen
// stands. Escapements are tenths of a degree counter-clockwise and device y grows downwards, so
// 900 gives the direction (0, -1).
TEST_F(GdiTextObjectsTest, GlyphsAdvanceByTheirWidthsAlongTheEscapement) {
  struct Case {
    const char* name;
    LONG escapement;
    LONG dx, dy;  // the direction of the baseline in device pixels
    FLONG accel;
  };
  // The order is shared with the expected background rectangles below, which are picked by the
  // position of the case.
  const Case cases[] = {
      {"level", 0, 1, 0, SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL},
      {"upward", 900, 0, -1, SO_FLAG_DEFAULT_PLACEMENT | SO_VERTICAL},
      {"upside down", 1800, -1, 0, SO_FLAG_DEFAULT_PLACEMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vq::FontDescription font{"DejaVu Sans", 32, FW_NORMAL, false, c.escapement};
    vq::TextPlacement placement;
    placement.origin = {100, 200};
    auto text = vq::TextObjects::Make("AVé", font, placement);
    ASSERT_NE(text, nullptr);
    STROBJ* s = text->strobj();
    // The UTF-8 text is four bytes long, since é takes two, but it makes three characters and
    // three glyphs.
    ASSERT_EQ(s->cGlyphs, 3u);
    ASSERT_NE(s->pgp, nullptr);
    EXPECT_EQ(std::u16string(s->pwszOrg), u"AVé");
    EXPECT_EQ(s->flAccel, c.accel);

    const ScreenFont screen(font);
    LONG pen = 0;
    // The check comes before the pen moves, so the first glyph sits on the origin itself. Were A
    // 22 pixels wide, the V of the upward case would stand at (100, 178). After the loop the pen
    // holds the width of the whole text, which the rectangles below use.
    for (ULONG i = 0; i < 3; ++i) {
      EXPECT_EQ(s->pgp[i].ptl.x, 100 + c.dx * pen);
      EXPECT_EQ(s->pgp[i].ptl.y, 200 + c.dy * pen);
      pen += screen.Width(s->pwszOrg[i]);
    }
    // The background covers the cells, from the ascent to the descent of the baseline.
    const TEXTMETRICW tm = screen.Metrics();
    // The ascent turns with the text: above the baseline when level, to its left when the text
    // climbs, below it when upside down. The text's length runs right, up or left of the origin in
    // the same way.
    const RECTL expected[] = {
        {100, 200 - tm.tmAscent, 100 + pen, 200 + tm.tmDescent},
        {100 - tm.tmAscent, 200 - pen, 100 + tm.tmDescent, 200},
        {100 - pen, 200 - tm.tmDescent, 100, 200 + tm.tmAscent},
    };
    // The loop variable is a reference into the array, so the pointer difference is the index of
    // the case. Iterating by value would break this.
    const RECTL& want = expected[&c - cases];
    const RECTL& got = s->rclBkGround;
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
  }
}

// With inObject false the positions can be had only by enumeration, as pgp stays null. A batch of
// 0 sets no limit, so the text comes in one piece.
vq::TextPlacement Placed(const std::vector<POINTL>& positions, bool inObject, ULONG batch) {
  vq::TextPlacement placement;
  placement.positions = positions;
  placement.positionsInObject = inObject;
  placement.batchSize = batch;
  return placement;
}

TEST_F(GdiTextObjectsTest, EnumerationGivesTheSamePositionsInBatches) {
  const vq::FontDescription font{"Liberation Serif", 20};
  // Both coordinates change from glyph to glyph, so a run that kept the first y would be noticed.
  const std::vector<POINTL> placed = {{10, 50}, {40, 52}, {70, 54}, {100, 56}, {130, 58}};
  struct Case {
    const char* name;
    bool inObject;
    ULONG batch;
    std::vector<ULONG> batches;
  };
  // Five glyphs in twos come as 2, 2 and 1. A batch that equals the text's length gives one full
  // batch and no empty one after it.
  const Case cases[] = {
      {"all at once, with pgp", true, 0, {5}},
      {"in twos, without pgp", false, 2, {2, 2, 1}},
      {"batch as long as the text", false, 5, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = vq::TextObjects::Make(u"Hello", font, Placed(placed, c.inObject, c.batch));
    ASSERT_NE(text, nullptr);
    STROBJ* s = text->strobj();
    EXPECT_EQ(s->pgp != nullptr, c.inObject);
    EXPECT_EQ(s->flAccel & SO_FLAG_DEFAULT_PLACEMENT, 0u);
    std::vector<ULONG> batches;
    for (int pass = 0; pass < 2; ++pass) {  // a restart gives the same again
      // Cleared in both passes, so the comparison after the loop sees the counts of the restarted
      // enumeration alone.
      batches.clear();
      std::vector<POINTL> points;
      STROBJ_vEnumStart(s);
      ULONG count = 0;
      GLYPHPOS* glyphs = nullptr;
      BOOL more = TRUE;
      // STROBJ_bEnum returns TRUE while more glyphs are to come, so the last batch arrives
      // together with FALSE. The batch is therefore stored before the condition is tested; in twos
      // the results are TRUE, TRUE, FALSE and all three batches count.
      while (more) {
        more = STROBJ_bEnum(s, &count, &glyphs);
        batches.push_back(count);
        for (ULONG i = 0; i < count; ++i) points.push_back(glyphs[i].ptl);
      }
      ASSERT_EQ(points.size(), placed.size());
      for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(points[i].x, placed[i].x);
        EXPECT_EQ(points[i].y, placed[i].y);
      }
    }
    EXPECT_EQ(batches, c.batches);
  }
  // Positions that do not match the characters make no objects.
  EXPECT_EQ(vq::TextObjects::Make(u"Hi", font, Placed(placed, true, 0)), nullptr);
  // Two characters were given with five positions. The error is read straight after the failed
  // call, before another call can replace it.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The same glyph is fetched from the font object and from the screen DC, level and turned by 90
// degrees, and the two bitmaps are compared row by row.
TEST_F(GdiTextObjectsTest, GlyphBitsAreTheScreenBitmapsInByteRows) {
  for (const LONG escapement : {0, 900}) {
    SCOPED_TRACE(escapement);
    const vq::FontDescription font{"DejaVu Sans", 40, FW_NORMAL, false, escapement};
    auto text = vq::TextObjects::Make("Ag", font, {});
    ASSERT_NE(text, nullptr);
    const ScreenFont screen(font);
    for (ULONG i = 0; i < 2; ++i) {
      HGLYPH glyph = text->strobj()->pgp[i].hg;
      PVOID out = nullptr;
      ASSERT_EQ(FONTOBJ_cGetGlyphs(text->fontobj(), FO_GLYPHBITS, 1, &glyph, &out), 1u);
      const auto* data = static_cast<GLYPHDATA*>(out);
      EXPECT_EQ(data->hg, glyph);
      const GLYPHBITS* bits = data->gdf.pgb;

      GLYPHMETRICS gm{};
      // The first call has no buffer and returns the bytes needed, the second fills them.
      // GGO_GLYPH_INDEX is needed because the handle taken from the text object is a glyph index
      // and not a character.
      const DWORD size = GetGlyphOutlineW(screen.dc(), glyph, GGO_BITMAP | GGO_GLYPH_INDEX, &gm, 0,
                                          nullptr, &kIdentity);
      ASSERT_NE(size, GDI_ERROR);
      std::vector<BYTE> screenBits(size);
      GetGlyphOutlineW(screen.dc(), glyph, GGO_BITMAP | GGO_GLYPH_INDEX, &gm, size,
                       screenBits.data(), &kIdentity);
      EXPECT_EQ(bits->sizlBitmap.cx, static_cast<LONG>(gm.gmBlackBoxX));
      EXPECT_EQ(bits->sizlBitmap.cy, static_cast<LONG>(gm.gmBlackBoxY));
      EXPECT_EQ(bits->ptlOrigin.x, gm.gmptGlyphOrigin.x);
      // GetGlyphOutlineW measures the origin upwards from the baseline and GLYPHBITS measures it
      // downwards, hence the change of sign.
      EXPECT_EQ(bits->ptlOrigin.y, -gm.gmptGlyphOrigin.y);
      // GLYPHBITS rows end on a whole byte, the screen's rows on a whole DWORD. A glyph 20 pixels
      // wide has rows of 3 bytes here and 4 there, one 33 wide 5 and 8.
      const size_t row = (gm.gmBlackBoxX + 7) / 8, stride = (gm.gmBlackBoxX + 31) / 32 * 4;
      // Only the bytes that carry pixels are compared; the padding at the end of the screen's rows
      // is passed over.
      for (UINT y = 0; y < gm.gmBlackBoxY; ++y) {
        EXPECT_TRUE(std::equal(bits->aj + y * row, bits->aj + (y + 1) * row,
                               screenBits.begin() + static_cast<std::ptrdiff_t>(y * stride)));
      }
      // Asked again, the same glyph is the same block.
      PVOID again = nullptr;
      FONTOBJ_cGetGlyphs(text->fontobj(), FO_GLYPHBITS, 1, &glyph, &again);
      EXPECT_EQ(again, out);
    }
  }
}

TEST_F(GdiTextObjectsTest, TheMetricsBlockNamesTheResolvedFamily) {
  // Gives a face name to a file whose own family is called otherwise. The entry lives in the
  // environment, which the fixture resets before each test.
  vq::CurrentEnvironment().system.SetFont(
      "ITC Avant Garde", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  struct Case {
    std::string face;
    std::u16string family;
    SHORT unitsPerEm;
  };
  // The second case falls back to DejaVu Sans. The third matches without regard to case and
  // reports the name as it was registered, neither the request's spelling nor the family of the
  // file.
  for (const Case& c :
       {Case{"DejaVu Sans", u"DejaVu Sans", 2048}, Case{"No Such Face", u"DejaVu Sans", 2048},
        Case{"itc avant garde", u"ITC Avant Garde", 2048}}) {
    SCOPED_TRACE(c.face);
    auto text = vq::TextObjects::Make("x", {c.face, 24}, {});
    ASSERT_NE(text, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(text->fontobj());
    ASSERT_NE(ifi, nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(ifi);
    // The names are stored as byte offsets from the start of the block. A valid one lies behind
    // the fixed structure and before cjThis, the size of the whole block.
    for (PTRDIFF offset : {ifi->dpwszFamilyName, ifi->dpwszFaceName}) {
      ASSERT_GE(offset, static_cast<PTRDIFF>(sizeof(IFIMETRICS)));
      ASSERT_LT(offset, static_cast<PTRDIFF>(ifi->cjThis));
      EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(base + offset)), c.family);
    }
    EXPECT_EQ(ifi->fwdUnitsPerEm, c.unitsPerEm);
    EXPECT_GT(ifi->fwdWinAscender, 0);
    EXPECT_EQ(text->fontobj()->flFontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
  }
}

// "Plain" has a single upright file of normal weight, so heavier or slanted glyphs must be made
// from it.
TEST_F(GdiTextObjectsTest, ABoldOrItalicTheFileLacksIsSimulated) {
  vq::CurrentEnvironment().system.SetFont("Plain",
                                          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto regular = vq::TextObjects::Make("H", {"Plain", 40}, {});
  auto bold = vq::TextObjects::Make("H", {"Plain", 40, FW_BOLD}, {});
  auto italic = vq::TextObjects::Make("H", {"Plain", 40, FW_NORMAL, true}, {});
  ASSERT_TRUE(regular && bold && italic);
  EXPECT_EQ(regular->fontobj()->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC), 0u);
  // Both bits are masked and compared with one, so the test also fails if the other style is
  // simulated along with it.
  EXPECT_EQ(bold->fontobj()->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC), FO_SIM_BOLD);
  EXPECT_EQ(italic->fontobj()->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC), FO_SIM_ITALIC);
  // Returns the bitmap size of the first glyph by value, so nothing keeps pointing into the font
  // object's glyph data.
  const auto bitsOf = [](vq::TextObjects& text) {
    HGLYPH glyph = text.strobj()->pgp[0].hg;
    PVOID out = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(text.fontobj(), FO_GLYPHBITS, 1, &glyph, &out), 1u);
    return static_cast<GLYPHDATA*>(out)->gdf.pgb->sizlBitmap;
  };
  const SIZEL plain = bitsOf(*regular);
  EXPECT_GT(bitsOf(*bold).cx, plain.cx);
  EXPECT_GT(bitsOf(*italic).cx, plain.cx);  // slanted
  // A real bold face needs no simulation.
  auto dejaVuBold = vq::TextObjects::Make("H", {"DejaVu Sans", 40, FW_BOLD}, {});
  ASSERT_NE(dejaVuBold, nullptr);
  EXPECT_EQ(dejaVuBold->fontobj()->flFontType & FO_SIM_BOLD, 0u);
}

TEST_F(GdiTextObjectsTest, ObjectsTheServicesDidNotMakeAreRefused) {
  STROBJ foreignString{};
  FONTOBJ foreignFont{};
  // Both outputs start with values other than zero, so the checks show that a refused enumeration
  // clears them and doesn't merely leave them alone.
  ULONG count = 7;
  GLYPHPOS* glyphs = reinterpret_cast<GLYPHPOS*>(8);
  STROBJ_vEnumStart(&foreignString);
  EXPECT_FALSE(STROBJ_bEnum(&foreignString, &count, &glyphs));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(glyphs, nullptr);
  EXPECT_EQ(FONTOBJ_pifi(&foreignFont), nullptr);
  HGLYPH glyph = 36;
  PVOID out = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&foreignFont, FO_GLYPHBITS, 1, &glyph, &out), 0u);

  auto text = vq::TextObjects::Make("A", {"DejaVu Sans", 20}, {});
  ASSERT_NE(text, nullptr);
  // The object is a valid one here; what is refused is the request for the glyph as a path.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(text->fontobj(), FO_PATHOBJ, 1, &glyph, &out), 0u);
  glyph = 0x7FFFFFFF;  // no such glyph in the font
  EXPECT_EQ(FONTOBJ_cGetGlyphs(text->fontobj(), FO_GLYPHBITS, 1, &glyph, &out), 0u);
  // Freed objects are no longer known.
  STROBJ* freedString = text->strobj();
  // Both pointers dangle after the reset. They serve as plain addresses for the services to look
  // up, and the test itself reads nothing through them.
  FONTOBJ* freedFont = text->fontobj();
  text.reset();
  EXPECT_FALSE(STROBJ_bEnum(freedString, &count, &glyphs));
  EXPECT_EQ(FONTOBJ_pifi(freedFont), nullptr);
}

}  // namespace

namespace {

// Returns the whole file, or an empty string if it can't be opened, which the caller has to check.
// The last chunk may be short, so only the n bytes that were read are appended.
std::string FileBytes(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  std::string bytes;
  if (file == nullptr) return bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// A font held in memory is a font of its own face until it is removed; a string of glyph
// indices draws those glyphs, and the font object tells its size and tables.
TEST_F(GdiTextObjectsTest, APrivateFontFromMemoryDrawsGlyphIndices) {
  const std::string file = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(file.empty());
  const std::u16string face = u"Private Test Face";
  // A font needs both a face name and data; either one missing is refused before the real font is
  // added.
  EXPECT_FALSE(vq::AddPrivateFont(u"", file.data(), file.size()));
  EXPECT_FALSE(vq::AddPrivateFont(face, nullptr, 0));
  ASSERT_TRUE(vq::AddPrivateFont(face, file.data(), file.size()));
  vq::FontDescription font;
  font.face = "Private Test Face";
  font.height = 50;
  vq::TextPlacement placement;
  placement.origin = {100, 200};
  // Makes the 16-bit units of the string count as glyph numbers instead of characters.
  placement.glyphIndices = true;
  {
    // Glyphs 43 and 76 of DejaVu Sans are H and i.
    const auto glyphs = vq::TextObjects::Make(std::u16string{43, 76}, font, placement);
    ASSERT_NE(glyphs, nullptr);
    const auto text = vq::TextObjects::Make(std::string_view("Hi"), font, {});
    ASSERT_NE(text, nullptr);
    EXPECT_NE(glyphs->strobj()->flAccel & SO_GLYPHINDEX_TEXTOUT, 0u);
    EXPECT_EQ(text->strobj()->flAccel & SO_GLYPHINDEX_TEXTOUT, 0u);
    ULONG count = 0, textCount = 0;
    GLYPHPOS* positions = nullptr;
    GLYPHPOS* textPositions = nullptr;
    STROBJ_vEnumStart(glyphs->strobj());
    STROBJ_bEnum(glyphs->strobj(), &count, &positions);
    STROBJ_vEnumStart(text->strobj());
    STROBJ_bEnum(text->strobj(), &textCount, &textPositions);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(textCount, 2u);
    EXPECT_EQ(positions[0].hg, textPositions[0].hg);
    EXPECT_EQ(positions[1].hg, textPositions[1].hg);
    EXPECT_EQ(positions[0].ptl.x, 100);
    // The advances are compared and not the positions, since the two strings start at different
    // origins.
    EXPECT_EQ(positions[1].ptl.x - positions[0].ptl.x,
              textPositions[1].ptl.x - textPositions[0].ptl.x);

    vq::FontObjectFacts facts;
    ASSERT_TRUE(vq::QueryFontObject(glyphs->fontobj(), &facts));
    // The height asked for comes back as the size of the em: 50 gives 50 pixels.
    EXPECT_EQ(facts.emPixels, 50);
    EXPECT_EQ(facts.escapement, 0);
    EXPECT_EQ(facts.faceName, face);
    const BYTE* data = nullptr;
    size_t size = 0;
    // Table tags are four characters long, so the CFF one carries a space. A font with TrueType
    // outlines has "glyf" and lacks "CFF ".
    ASSERT_TRUE(vq::FontObjectTable(glyphs->fontobj(), "glyf", &data, &size));
    EXPECT_GT(size, 1000u);
    EXPECT_FALSE(vq::FontObjectTable(glyphs->fontobj(), "CFF ", &data, &size));
    EXPECT_FALSE(vq::QueryFontObject(nullptr, &facts));
  }
  // The text objects of the block above are gone by now, so none uses the face when it is removed.
  // A second removal finds nothing and says so.
  EXPECT_TRUE(vq::RemovePrivateFont(face));
  EXPECT_FALSE(vq::RemovePrivateFont(face));
  // The face is now matched among the installed fonts like any other name.
  const auto after = vq::TextObjects::Make(std::string_view("Hi"), font, {});
  // Either outcome is accepted, no objects or a substitute font, as long as the substitute isn't
  // the removed face.
  if (after != nullptr) {
    vq::FontObjectFacts facts;
    ASSERT_TRUE(vq::QueryFontObject(after->fontobj(), &facts));
    EXPECT_NE(facts.faceName, face);
  }
}

}  // namespace
