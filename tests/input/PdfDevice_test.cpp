// Pages of small documents through the call device: which calls come out, with what paths,
// colours, clips and bitmaps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PdfDocument.h"
#include "PdfFixture.h"
#include "gdi/textobjects.h"
#include "win32/text.h"

namespace vq::input {
namespace {

using host::ClipSpec;
using host::DrawCall;
using testing::PdfPageSource;
using testing::PdfText;
using testing::Stream;
using testing::WriteFile;

// At scale 1 on a 612 x 792 surface a device pixel is a point, y downward from the top.
PageDrawing DrawPage(const PdfPageSource& page, const std::vector<std::string>& objects = {}) {
  PdfDocument document(WriteFile("page.pdf", PdfText({page}, objects)));
  PageGeometry geometry;
  geometry.scale = 1;
  geometry.surfaceWidth = 612;
  geometry.surfaceHeight = 792;
  return document.Draw(0, geometry);
}

std::string Number(FIX v) {
  if (v % 16 == 0) return std::to_string(v / 16);
  return std::to_string(v / 16.0);
}

// A path's records as text: "(flags) x,y x,y ...; " with b: begin, z: Béziers, c: close,
// e: end.
std::string Records(const host::PathSpec& path) {
  std::string text;
  for (const auto& record : path.records) {
    text += "(";
    if (record.flags & PD_BEGINSUBPATH) text += "b";
    if (record.flags & PD_BEZIERS) text += "z";
    if (record.flags & PD_CLOSEFIGURE) text += "c";
    if (record.flags & PD_ENDSUBPATH) text += "e";
    text += ")";
    for (const auto& p : record.points) text += " " + Number(p.x) + "," + Number(p.y);
    text += "; ";
  }
  return text;
}

std::string Rect(const RECTL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

std::string Kinds(const PageDrawing& drawing) {
  static const char* const names[] = {
      "StrokePath",     "FillPath",   "StrokeAndFillPath", "Paint",         "LineTo",
      "BitBlt",         "CopyBits",   "StretchBlt",        "StretchBltROP", "PlgBlt",
      "TransparentBlt", "AlphaBlend", "GradientFill",      "TextOut",       "TextOutAsBitmap"};
  std::string text;
  for (const auto& call : drawing.calls) {
    if (!text.empty()) text += " ";
    text += names[static_cast<int>(call.kind)];
  }
  return text;
}

struct PathCase {
  const char* name;
  std::string content;
  std::string kinds;
  std::string records;  // of the first call
  FLONG fillOptions;
  ULONG colour;
};

class PathCases : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathCases, GiveTheirRecordsFillRuleAndColour) {
  const PathCase& c = GetParam();
  const PageDrawing drawing = DrawPage({c.content});
  EXPECT_TRUE(drawing.warnings.empty());
  ASSERT_EQ(Kinds(drawing), c.kinds);
  const DrawCall& call = drawing.calls.front();
  EXPECT_EQ(Records(call.path), c.records);
  if (call.kind == DrawCall::Kind::FillPath) {
    EXPECT_EQ(call.fillOptions, c.fillOptions);
  }
  EXPECT_EQ(call.brush.kind, host::BrushSpec::Kind::Solid);
  EXPECT_EQ(call.brush.colour, c.colour);
  EXPECT_EQ(call.clip.kind, ClipSpec::Kind::Trivial);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PathCases,
    ::testing::Values(
        PathCase{"RectangleFilledNonZero", "1 0 0 rg 72 72 144 72 re f", "FillPath",
                 "(bce) 72,720 216,720 216,648 72,648; ", FP_WINDINGMODE, 0x0000FF},
        PathCase{"EvenOddFill", "0 0 1 rg 10 10 m 100 10 l 100 100 l h f*", "FillPath",
                 "(bce) 10,782 100,782 100,692; ", FP_ALTERNATEMODE, 0xFF0000},
        // A figure of lines then curves is one record per run; an open figure has no close.
        PathCase{"LinesThenCurves", "0 g 10 10 m 20 10 l 30 10 l 40 20 50 20 60 10 c f", "FillPath",
                 "(b) 10,782 20,782 30,782; (ze) 40,772 50,772 60,782; ", FP_WINDINGMODE, 0x000000},
        // Two figures; after a close the next line starts at the figure's start.
        PathCase{"TwoFigures", "0.5 g 0 0 m 10 0 l 10 10 l h 20 0 m 30 0 l 30 10 l f", "FillPath",
                 "(bce) 0,792 10,792 10,782; (be) 20,792 30,792 30,782; ", FP_WINDINGMODE,
                 0x808080},
        // CMYK goes through the machine's CMYK profile: full black ink alone is the press's
        // black, a little lighter than RGB black, as a colour-managed reader shows it.
        PathCase{"GrayAndCmykConvert", "0 0 0 1 k 0 0 10 10 re f", "FillPath",
                 "(bce) 0,792 10,792 10,782 0,782; ", FP_WINDINGMODE, 0x201F23}),
    [](const auto& info) { return std::string(info.param.name); });

// A fill at half opacity is flattened over white.
TEST(PdfDevice, OpacityComesFromTheGraphicsState) {
  PdfPageSource page{"/G gs 1 0 0 rg 0 0 10 10 re f"};
  page.resources = "<< /ExtGState << /G << /ca 0.5 >> >> >>";
  const PageDrawing drawing = DrawPage(page);
  ASSERT_EQ(Kinds(drawing), "FillPath");
  EXPECT_EQ(drawing.calls[0].brush.colour, 0x8080FFu);
}

TEST(PdfDevice, StrokeCarriesItsLineAndTransform) {
  const PageDrawing drawing =
      DrawPage({"2 0 0 2 0 0 cm 3 w 1 j 2 J 7 M [4 2 1] 1 d 0 1 0 RG 10 10 m 50 10 l S"});
  ASSERT_EQ(Kinds(drawing), "StrokePath");
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(Records(call.path), "(be) 20,772 100,772; ");
  EXPECT_EQ(call.brush.colour, 0x00FF00u);
  ASSERT_TRUE(call.transform);
  EXPECT_FLOAT_EQ(call.transform->eM11, 2);
  EXPECT_FLOAT_EQ(call.transform->eM22, -2);
  EXPECT_FLOAT_EQ(call.transform->eDy, 792);
  EXPECT_EQ(call.line.fl, LA_GEOMETRIC | LA_STYLED);
  EXPECT_FLOAT_EQ(call.line.elWidth.e, 3);
  EXPECT_EQ(call.line.iJoin, JOIN_ROUND);
  EXPECT_EQ(call.line.iEndCap, ENDCAP_SQUARE);
  EXPECT_FLOAT_EQ(call.line.eMiterLimit, 7);
  // An odd dash array is written out twice.
  ASSERT_EQ(call.line.style.size(), 6u);
  EXPECT_FLOAT_EQ(call.line.style[3].e, 4);
  EXPECT_FLOAT_EQ(call.line.elStyleState.e, 1);
}

TEST(PdfDevice, ZeroWidthStrokeIsTheThinnestCosmeticLine) {
  const PageDrawing drawing = DrawPage({"0 w 10 10 m 50 10 l S"});
  ASSERT_EQ(Kinds(drawing), "StrokePath");
  EXPECT_EQ(drawing.calls[0].line.fl, 0u);
  EXPECT_EQ(drawing.calls[0].line.elWidth.l, 1);
}

struct ClipCase {
  const char* name;
  std::string content;
  std::string kinds;
  ClipSpec::Kind clip;  // of the last call
  std::string rect;     // its rectangle, for Rect
};

class ClipCases : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipCases, GiveEachCallTheClipInForce) {
  const ClipCase& c = GetParam();
  const PageDrawing drawing = DrawPage({c.content});
  ASSERT_EQ(Kinds(drawing), c.kinds);
  if (drawing.calls.empty()) return;
  const ClipSpec& clip = drawing.calls.back().clip;
  EXPECT_EQ(clip.kind, c.clip);
  if (c.clip == ClipSpec::Kind::Rect) {
    EXPECT_EQ(Rect(clip.rect), c.rect);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ClipCases,
    ::testing::Values(
        ClipCase{"RectangleClip", "10 10 100 50 re W n 0 0 612 792 re f", "FillPath",
                 ClipSpec::Kind::Rect, "10,732,110,782"},
        ClipCase{"NestedRectanglesIntersect",
                 "10 10 100 50 re W n 50 0 200 200 re W n 0 0 612 792 re f", "FillPath",
                 ClipSpec::Kind::Rect, "50,732,110,782"},
        ClipCase{"PageSizedClipIsTrivial", "0 0 612 792 re W n 0 0 10 10 re f", "FillPath",
                 ClipSpec::Kind::Trivial, ""},
        ClipCase{"TriangleClipIsAPath", "10 10 m 100 10 l 50 90 l h W n 0 0 612 792 re f",
                 "FillPath", ClipSpec::Kind::Path, ""},
        // A clip inside a clip keeps the pixels both keep.
        ClipCase{"PathCutByARectangleIsARegion",
                 "10 10 m 100 10 l 50 90 l h W n 0 0 60 40 re W n 0 0 612 792 re f", "FillPath",
                 ClipSpec::Kind::Region, ""},
        ClipCase{"TwoPathsIntersectAsARegion",
                 "10 10 m 100 10 l 50 90 l h W n 10 80 m 100 80 l 50 0 l h W n 0 0 612 792 re f",
                 "FillPath", ClipSpec::Kind::Region, ""},
        ClipCase{"DisjointPathsLeaveNothing",
                 "10 10 m 50 10 l 30 40 l h W n 200 10 m 250 10 l 220 40 l h W n 0 0 612 792 re f",
                 "", ClipSpec::Kind::Trivial, ""},
        ClipCase{"RestoredStateDropsTheClip", "q 10 10 100 50 re W n Q 0 0 10 10 re f", "FillPath",
                 ClipSpec::Kind::Trivial, ""},
        // Nothing of a fill outside the clip could show: no call at all.
        ClipCase{"FillOutsideTheClipIsLeftOut", "10 10 20 20 re W n 300 300 10 10 re f", "",
                 ClipSpec::Kind::Trivial, ""},
        ClipCase{"DisjointClipsLeaveNothing",
                 "10 10 20 20 re W n 300 300 20 20 re W n 0 0 612 792 re f", "",
                 ClipSpec::Kind::Trivial, ""},
        ClipCase{"FillOffThePageIsLeftOut", "-100 -100 50 50 re f", "", ClipSpec::Kind::Trivial,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfDevice, PathClipKeepsItsFillRule) {
  for (const auto& [op, mode] : {std::pair{"W", FP_WINDINGMODE}, {"W*", FP_ALTERNATEMODE}}) {
    const PageDrawing drawing =
        DrawPage({std::string("10 10 m 100 10 l 50 90 l h ") + op + " n 0 0 612 792 re f"});
    ASSERT_EQ(Kinds(drawing), "FillPath") << op;
    EXPECT_EQ(drawing.calls[0].clip.fillMode, mode) << op;
    EXPECT_EQ(Records(drawing.calls[0].clip.path), "(bce) 10,782 100,782 50,702; ") << op;
  }
}

// A 2 x 2 RGB image: red, green / blue, white.
const std::string kImage = Stream(
    "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
    "/BitsPerComponent 8",
    std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));

struct ImageCase {
  const char* name;
  std::string placement;  // the cm before Do
  DrawCall::Kind kind;
  std::string target;      // for the upright kinds
  std::string firstPixel;  // B, G, R of the bitmap's first pixel in memory
};

class ImageCases : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageCases, PlaceTheBitmap) {
  const ImageCase& c = GetParam();
  PdfPageSource page{"q " + c.placement + " cm /Im Do Q"};
  page.resources = "<< /XObject << /Im 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {kImage});
  ASSERT_EQ(drawing.calls.size(), 1u);
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(call.kind, c.kind);
  ASSERT_TRUE(call.source);
  EXPECT_EQ(call.source->width, 2);
  EXPECT_EQ(call.source->height, 2);
  EXPECT_EQ(call.source->format, BMF_24BPP);
  EXPECT_EQ(call.source->stride, 8);
  // The whole source: an empty source rectangle would draw nothing of the image.
  EXPECT_EQ(Rect(call.sourceRect), "0,0,2,2");
  EXPECT_FALSE(call.mask);
  char pixel[16];
  std::snprintf(pixel, sizeof pixel, "%02x%02x%02x", call.source->bits[0], call.source->bits[1],
                call.source->bits[2]);
  EXPECT_EQ(pixel, c.firstPixel);
  if (c.kind == DrawCall::Kind::PlgBlt) {
    // The top-left corner of the image, then top-right, then bottom-left.
    // The image turned a quarter counter-clockwise: its top row runs up the left side.
    EXPECT_EQ(Number(call.points[0].x) + "," + Number(call.points[0].y), "0,792");
    EXPECT_EQ(Number(call.points[1].x) + "," + Number(call.points[1].y), "0,692");
    EXPECT_EQ(Number(call.points[2].x) + "," + Number(call.points[2].y), "100,792");
  } else {
    EXPECT_EQ(Rect(call.target), c.target);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ImageCases,
    ::testing::Values(
        ImageCase{"Stretched", "100 0 0 50 10 10", DrawCall::Kind::StretchBlt, "10,732,110,782",
                  "0000ff"},
        ImageCase{"OneToOne", "2 0 0 2 10 10", DrawCall::Kind::CopyBits, "10,780,12,782", "0000ff"},
        // Mirrored left to right: the bitmap is mirrored and the target stays well ordered.
        ImageCase{"Mirrored", "-100 0 0 50 110 10", DrawCall::Kind::StretchBlt, "10,732,110,782",
                  "00ff00"},
        ImageCase{"Rotated", "0 100 -100 0 100 0", DrawCall::Kind::PlgBlt, "", "0000ff"}),
    [](const auto& info) { return std::string(info.param.name); });

// An image is made into a bitmap once for each way it is drawn: the calls drawing it alike
// share the bitmap's bits, and so does a draw that makes the same pixels another way; a draw
// that makes other pixels has its own.
TEST(PdfDevice, AnImageDrawnAgainSharesTheBitsOfTheDrawsThatMakeTheSamePixels) {
  PdfPageSource page{
      "q 100 0 0 50 10 10 cm /Im Do Q "      // the first draw
      "q 100 0 0 50 300 300 cm /Im Do Q "    // the same size elsewhere
      "q 0 100 -100 0 200 100 cm /Im Do Q "  // turned: the same pixels, placed as a parallelogram
      "q -100 0 0 50 110 400 cm /Im Do Q "   // mirrored: its pixels are mirrored
      "q /Half gs 100 0 0 50 10 600 cm /Im Do Q"};  // half opaque: flattened over white
  page.resources = "<< /XObject << /Im 3 0 R >> /ExtGState << /Half << /ca 0.5 >> >> >>";
  const PageDrawing drawing = DrawPage(page, {kImage});
  ASSERT_EQ(Kinds(drawing), "StretchBlt StretchBlt PlgBlt StretchBlt StretchBlt");
  struct Expected {
    bool sharesFirst;
    const char* firstPixel;  // B, G, R
  };
  const Expected expected[] = {
      {true, "0000ff"}, {true, "0000ff"}, {true, "0000ff"}, {false, "00ff00"}, {false, "8080ff"}};
  const host::ImageSpec& first = *drawing.calls[0].source;
  for (size_t i = 0; i < drawing.calls.size(); ++i) {
    const host::ImageSpec& image = *drawing.calls[i].source;
    EXPECT_EQ(image.bits.SharesWith(first.bits), expected[i].sharesFirst) << i;
    char pixel[16];
    std::snprintf(pixel, sizeof pixel, "%02x%02x%02x", image.bits[0], image.bits[1], image.bits[2]);
    EXPECT_EQ(pixel, std::string(expected[i].firstPixel)) << i;
  }
}

// The calls inside one clip share its region or path, and so do calls inside a clip made
// again alike; a clip of other pixels is its own.
TEST(PdfDevice, TheCallsInsideOneClipOrAnEqualOneShareItsRegionOrPath) {
  const std::string triangle = "100 100 m 200 100 l 150 200 l h W n ";
  const std::string cut = triangle + "100 100 50 50 re W n ";  // the pixels both keep
  const std::string fills[2] = {"0 0 1 rg 0 0 612 792 re f ", "1 0 0 rg 50 50 200 200 re f "};
  struct Case {
    const char* name;
    std::string content;
    std::string kinds;
    ClipSpec::Kind clip;
    bool shared;
  };
  const Case cases[] = {
      {"a path", triangle + fills[0] + fills[1], "FillPath FillPath", ClipSpec::Kind::Path, true},
      {"a region", cut + fills[0] + fills[1], "FillPath FillPath", ClipSpec::Kind::Region, true},
      {"a path made again", "q " + triangle + fills[0] + "Q q " + triangle + fills[1] + "Q",
       "FillPath FillPath", ClipSpec::Kind::Path, true},
      {"a region made again", "q " + cut + fills[0] + "Q q " + cut + fills[1] + "Q",
       "FillPath FillPath", ClipSpec::Kind::Region, true},
      {"a stencil mask painted twice in one place",
       "q 80 0 0 20 10 10 cm /Mask Do Q q 80 0 0 20 10 10 cm /Mask Do Q", "Paint Paint",
       ClipSpec::Kind::Region, true},
      {"another path",
       "q " + triangle + fills[0] + "Q q 100 100 m 200 100 l 150 201 l h W n " + fills[1] + "Q",
       "FillPath FillPath", ClipSpec::Kind::Path, false},
      {"a stencil mask painted in two places",
       "q 80 0 0 20 10 10 cm /Mask Do Q q 80 0 0 20 10 50 cm /Mask Do Q", "Paint Paint",
       ClipSpec::Kind::Region, false},
  };
  for (const Case& c : cases) {
    PdfPageSource page{c.content};
    page.resources = "<< /XObject << /Mask 3 0 R >> >>";
    // 8 x 2 pixels, 1 bit each; 0 paints: 01010101 and 00000000.
    const PageDrawing drawing =
        DrawPage(page, {Stream("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true "
                               "/BitsPerComponent 1",
                               std::string("\x55\x00", 2))});
    ASSERT_EQ(Kinds(drawing), c.kinds) << c.name;
    const ClipSpec& a = drawing.calls[0].clip;
    const ClipSpec& b = drawing.calls[1].clip;
    EXPECT_EQ(a.kind, c.clip) << c.name;
    EXPECT_EQ(b.kind, c.clip) << c.name;
    const bool shared =
        c.clip == ClipSpec::Kind::Path ? a.path.SharesWith(b.path) : a.rects.SharesWith(b.rects);
    EXPECT_EQ(shared, c.shared) << c.name;
    EXPECT_FALSE(a.rects.empty() && a.path->records.empty()) << c.name;
  }
}

// A colour-key mask: the white pixel is not drawn.
TEST(PdfDevice, TransparentImagePixelsAreMaskedOut) {
  const std::string image = Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Mask [255 255 255 255 255 255]",
      std::string("\xff\x00\x00\xff\xff\xff\x00\x00\xff\x00\x00\xff", 12));
  PdfPageSource page{"q 100 0 0 100 0 0 cm /Im Do Q"};
  page.resources = "<< /XObject << /Im 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {image});
  ASSERT_EQ(Kinds(drawing), "StretchBlt");
  ASSERT_TRUE(drawing.calls[0].mask);
  const host::ImageSpec& mask = *drawing.calls[0].mask;
  EXPECT_EQ(mask.format, BMF_1BPP);
  EXPECT_EQ(mask.bits[0] & 0xC0, 0x80);  // the top row keeps its left pixel only
  EXPECT_EQ(mask.bits[4] & 0xC0, 0xC0);
}

TEST(PdfDevice, StencilMaskPaintsItsSetPixels) {
  // 8 x 2 pixels, 1 bit each; 0 paints (the default decode): 01010101 and 00000000.
  const std::string mask = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true /BitsPerComponent 1",
      std::string("\x55\x00", 2));
  PdfPageSource page{"1 0 0 rg q 80 0 0 20 0 0 cm /M Do Q"};
  page.resources = "<< /XObject << /M 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {mask});
  ASSERT_EQ(Kinds(drawing), "Paint");
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(call.brush.colour, 0x0000FFu);
  ASSERT_EQ(call.clip.kind, ClipSpec::Kind::Region);
  std::string rects;
  for (const RECTL& r : call.clip.rects) rects += Rect(r) + " ";
  // The top row's four painted pixels, then the bottom row painted whole.
  EXPECT_EQ(rects, "0,772,10,782 20,772,30,782 40,772,50,782 60,772,70,782 0,782,80,792 ");
}

// Filled text in an embedded font is text: a TextOut call in the font the document carries,
// with the glyph indices and positions of its glyphs and the characters they stand for.
TEST(PdfDevice, EmbeddedFontTextIsATextCallWithItsGlyphs) {
  PdfPageSource page{"BT /F 20 Tf 1 0 0 rg 100 700 Td (Hi) Tj ET"};
  page.resources = "<< /Font << /F 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, testing::EmbeddedFontObjects(3));
  EXPECT_TRUE(drawing.warnings.empty());
  ASSERT_EQ(Kinds(drawing), "TextOut");
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(call.foreground.colour, 0x0000FFu);
  EXPECT_TRUE(call.glyphIndices);
  EXPECT_EQ(call.font.height, 20);
  // DejaVu Sans has H and i as glyphs 43 and 76.
  EXPECT_EQ(call.text, (std::u16string{43, 76}));
  ASSERT_EQ(call.positions.size(), 2u);
  EXPECT_EQ(Rect(RECTL{call.positions[0].x, call.positions[0].y, 0, 0}), "100,92,0,0");
  EXPECT_GT(call.positions[1].x, 112);
  EXPECT_EQ(call.positions[1].y, 92);
  EXPECT_EQ(call.characters, U"Hi");
}

// Text turned by a quarter is a text call in a font turned with it; turned by anything else,
// or skewed, it keeps its outlines.
TEST(PdfDevice, QuarterTurnedTextIsATextCallInATurnedFont) {
  struct Case {
    const char* matrix;
    const char* kinds;
    LONG escapement;
  };
  for (const Case& c :
       {Case{"0 1 -1 0", "TextOut", 900}, Case{"-1 0 0 -1", "TextOut", 1800},
        Case{"0 -1 1 0", "TextOut", 2700}, Case{"0.7071 0.7071 -0.7071 0.7071", "FillPath", 0},
        Case{"1 0 0.3 1", "FillPath", 0}}) {
    SCOPED_TRACE(c.matrix);
    PdfPageSource page{std::string("BT /F 20 Tf ") + c.matrix + " 300 400 Tm (Hi) Tj ET"};
    page.resources = "<< /Font << /F 3 0 R >> >>";
    const PageDrawing drawing = DrawPage(page, testing::EmbeddedFontObjects(3));
    ASSERT_EQ(Kinds(drawing), c.kinds);
    if (drawing.calls[0].kind != DrawCall::Kind::TextOut) continue;
    EXPECT_EQ(drawing.calls[0].font.escapement, c.escapement);
    EXPECT_EQ(drawing.calls[0].font.height, 20);
    EXPECT_EQ(Rect(RECTL{drawing.calls[0].positions[0].x, drawing.calls[0].positions[0].y, 0, 0}),
              "300,392,0,0");
  }
}

// The font services have the document's font under its face while the document is open, the
// same font on each of its pages; once the document is done with, the face is gone.
TEST(PdfDevice, AnEmbeddedFontIsTheDocumentsWhileItIsOpen) {
  PdfPageSource page{"BT /F 20 Tf 100 700 Td (Hi) Tj ET"};
  page.resources = "<< /Font << /F 3 0 R >> >>";
  const auto faceOf = [](const std::string& face) {
    const auto objects = vq::TextObjects::Make("Hi", {.face = face, .height = 20}, {});
    vq::FontObjectFacts facts;
    return objects != nullptr && vq::QueryFontObject(objects->fontobj(), &facts)
               ? Utf16ToUtf8(facts.faceName)
               : std::string("(none)");
  };
  std::string face;
  {
    PdfDocument document(
        WriteFile("two.pdf", PdfText({page, page}, testing::EmbeddedFontObjects(3))));
    PageGeometry geometry;
    geometry.scale = 1;
    geometry.surfaceWidth = 612;
    geometry.surfaceHeight = 792;
    const PageDrawing first = document.Draw(0, geometry);
    const PageDrawing second = document.Draw(1, geometry);
    ASSERT_EQ(Kinds(first), "TextOut");
    ASSERT_EQ(Kinds(second), "TextOut");
    face = first.calls[0].font.face;
    EXPECT_EQ(second.calls[0].font.face, face);
    EXPECT_EQ(faceOf(face), face);
    // Another document with the same font has it under a face of its own.
    PdfDocument other(WriteFile("other.pdf", PdfText({page}, testing::EmbeddedFontObjects(3))));
    const PageDrawing elsewhere = other.Draw(0, geometry);
    ASSERT_EQ(Kinds(elsewhere), "TextOut");
    EXPECT_NE(elsewhere.calls[0].font.face, face);
  }
  EXPECT_NE(faceOf(face), face);
}

// An embedded font whose table directory points past its end is not handed to the font
// services: its text keeps its outlines, with a warning, and the rest of the page is drawn.
TEST(PdfDevice, ADamagedEmbeddedFontIsDrawnAsOutlinesWithAWarning) {
  std::string font = testing::DejaVuSansFile();
  ASSERT_GT(font.size(), 200u);
  // The last table record's length reaches far past the file.
  const size_t tables =
      static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  const size_t record = 12 + 16 * (tables - 1);
  if (std::string(font, record, 4) == "glyf" || std::string(font, record, 4) == "loca") {
    GTEST_SKIP() << "the last table is one the outlines need";
  }
  font[record + 12] = '\x7f';
  PdfPageSource page{"BT /F 20 Tf 0 g 100 700 Td (Hi) Tj ET 0 0 10 10 re f"};
  page.resources = "<< /Font << /F 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, testing::EmbeddedFontObjects(3, font));
  EXPECT_EQ(Kinds(drawing), "FillPath FillPath");
  ASSERT_EQ(drawing.warnings.size(), 1u);
  EXPECT_NE(drawing.warnings[0].find("could not be read; its text is drawn as outlines"),
            std::string::npos)
      << drawing.warnings[0];
}

// Text the printer's fonts cannot show as the document has it keeps its outlines: here
// half-transparent.
TEST(PdfDevice, TranslucentTextIsFilledAsGlyphOutlines) {
  PdfPageSource page{"BT /A gs /F 20 Tf 1 0 0 rg 100 700 Td (Hi) Tj ET"};
  page.resources = "<< /Font << /F 3 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>";
  const PageDrawing drawing = DrawPage(page, testing::EmbeddedFontObjects(3));
  EXPECT_TRUE(drawing.warnings.empty());
  ASSERT_EQ(Kinds(drawing), "FillPath");
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(call.brush.colour, 0x8080FFu);
  EXPECT_EQ(call.fillOptions, FP_WINDINGMODE);
  // H is two figures' worth of outline at least, i one or two; all above the baseline at
  // y = 92 and right of x = 100.
  size_t figures = 0;
  for (const auto& record : call.path.records) {
    if (record.flags & PD_BEGINSUBPATH) ++figures;
    for (const auto& p : record.points) {
      EXPECT_GE(p.x, 100 * 16);
      EXPECT_LE(p.x, 130 * 16);
      EXPECT_LE(p.y, 92 * 16 + 8);
      EXPECT_GE(p.y, 70 * 16);
    }
  }
  EXPECT_GE(figures, 3u);
}

// A soft-masked fill is drawn with its mask into one bitmap of the part that shows: light grey
// where the mask is 0.6 (flattened over white), black where it is white; nothing where it is
// black.
TEST(PdfDevice, SoftMaskedDrawingIsOneFlattenedBitmap) {
  PdfPageSource page{"q /SM gs 0 g 0 0 612 792 re f Q 0 0 1 1 re f"};
  page.resources = "<< /ExtGState << /SM << /SMask << /S /Luminosity /G 3 0 R >> >> >> >>";
  const PageDrawing drawing = DrawPage(
      page, {Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Group << /S /Transparency "
                    "/CS /DeviceGray >>",
                    "0.6 g 0 0 20 20 re f 1 g 20 0 10 20 re f 0 g 30 0 10 20 re f")});
  EXPECT_TRUE(drawing.notes.empty());
  ASSERT_EQ(Kinds(drawing), "CopyBits FillPath");
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(Rect(call.target), "0,772,30,792");
  ASSERT_TRUE(call.source);
  EXPECT_FALSE(call.mask);
  const BYTE* row = call.source->bits.data() + 10 * call.source->stride;
  EXPECT_EQ(row[5 * 3], 0x66);   // 1 - 0.6 over white
  EXPECT_EQ(row[25 * 3], 0x00);  // the mask's white: the fill's black
}

TEST(PdfDevice, TextAsAClipClipsToTheGlyphs) {
  PdfPageSource page{"BT /F 20 Tf 7 Tr 100 700 Td (Hi) Tj ET 0 0 612 792 re f"};
  page.resources = "<< /Font << /F 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, testing::EmbeddedFontObjects(3));
  ASSERT_EQ(Kinds(drawing), "FillPath");
  EXPECT_EQ(drawing.calls[0].clip.kind, ClipSpec::Kind::Path);
  EXPECT_EQ(drawing.calls[0].clip.fillMode, FP_WINDINGMODE);
}

TEST(PdfDevice, AxialShadingIsABitmapInsideTheClip) {
  const std::string shading =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  PdfPageSource page{"0 0 100 20 re W n /S sh"};
  page.resources = "<< /Shading << /S 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {shading});
  ASSERT_EQ(Kinds(drawing), "CopyBits");
  const DrawCall& call = drawing.calls[0];
  EXPECT_EQ(Rect(call.target), "0,772,100,792");
  ASSERT_TRUE(call.source);
  EXPECT_EQ(call.source->width, 100);
  EXPECT_EQ(call.source->height, 20);
  const auto& bits = call.source->bits;
  // Red at the left, blue at the right (B, G, R in memory).
  EXPECT_GT(bits[2], 240);
  EXPECT_LT(bits[0], 15);
  EXPECT_GT(bits[99 * 3], 240);
  EXPECT_LT(bits[99 * 3 + 2], 15);
}

TEST(PdfDevice, TilingPatternRepeatsItsCellOverTheArea) {
  const std::string pattern = Stream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 20 "
      "/Resources << >>",
      "0 0 1 rg 0 0 10 10 re f");
  PdfPageSource page{"/Pattern cs /P scn 0 0 40 40 re f"};
  page.resources = "<< /Pattern << /P 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {pattern});
  ASSERT_EQ(Kinds(drawing), "FillPath FillPath FillPath FillPath");
  std::set<std::string> placed;
  for (const auto& call : drawing.calls) {
    placed.insert(Records(call.path));
    EXPECT_EQ(call.brush.colour, 0xFF0000u);
  }
  EXPECT_TRUE(placed.count("(bce) 0,792 10,792 10,782 0,782; "));
  EXPECT_TRUE(placed.count("(bce) 20,772 30,772 30,762 20,762; "));
}

// The copies of a cell share its image; each has its own clip, moved to its place.
TEST(PdfDevice, TilingPatternCopiesShareTheCellsImageAndMoveItsClip) {
  const std::string pattern = Stream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 20 "
      "/Resources << /XObject << /Im 4 0 R >> >>",
      "0 0 m 10 0 l 5 10 l h W n q 10 0 0 10 0 0 cm /Im Do Q");
  PdfPageSource page{"/Pattern cs /P scn 0 0 40 40 re f"};
  page.resources = "<< /Pattern << /P 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {pattern, kImage});
  ASSERT_EQ(Kinds(drawing), "StretchBlt StretchBlt StretchBlt StretchBlt");
  std::set<std::string> clips;
  for (const auto& call : drawing.calls) {
    EXPECT_TRUE(call.source->bits.SharesWith(drawing.calls[0].source->bits));
    EXPECT_EQ(call.clip.kind, ClipSpec::Kind::Path);
    clips.insert(Records(call.clip.path));
  }
  EXPECT_EQ(clips.size(), 4u);
  EXPECT_TRUE(clips.count("(bce) 0,792 10,792 5,782; "));
  EXPECT_TRUE(clips.count("(bce) 20,772 30,772 25,762; "));
}

TEST(PdfDevice, HugeCoordinatesStayInsideTheFixedPointRange) {
  const PageDrawing drawing = DrawPage({"0 0 m 9000000000 0 l 9000000000 9000000000 l h f"});
  ASSERT_EQ(Kinds(drawing), "FillPath");
  for (const auto& record : drawing.calls[0].path.records) {
    for (const auto& p : record.points) {
      EXPECT_LE(std::abs(static_cast<long long>(p.x)), 1LL << 30);
      EXPECT_LE(std::abs(static_cast<long long>(p.y)), 1LL << 30);
    }
  }
}

TEST(PdfDevice, DamagedImageIsLeftOutWithAWarning) {
  const std::string broken = Stream(
      "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Filter /DCTDecode",
      "not a jpeg");
  PdfPageSource page{"0 0 10 10 re f q 100 0 0 100 0 0 cm /Im Do Q 20 20 10 10 re f"};
  page.resources = "<< /XObject << /Im 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {broken});
  EXPECT_EQ(Kinds(drawing).substr(0, 8), "FillPath");
  EXPECT_EQ(Kinds(drawing).substr(Kinds(drawing).size() - 8), "FillPath");
  ASSERT_FALSE(drawing.warnings.empty());
}

// The first pixel of a bitmap in memory (B, G, R) as a brush colour (0x00BBGGRR).
ULONG FirstPixel(const host::ImageSpec& image) {
  return ULONG(image.bits[2]) | ULONG(image.bits[1]) << 8 | ULONG(image.bits[0]) << 16;
}

bool Near(ULONG a, ULONG b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

// CMYK takes one path through the profile whatever carries it: an image's pixel, even one
// with transparent pixels beside it, prints as a fill of the same colour.
TEST(PdfDevice, CmykImageAndFillOfOneColourMatch) {
  const std::string image = Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceCMYK "
      "/BitsPerComponent 8 /Mask [0 0 0 0 0 0 0 0]",
      std::string("\xcc\x33\x00\x19\x00\x00\x00\x00", 8));
  PdfPageSource page{"0.8 0.2 0 0.1 k 0 0 10 10 re f q 100 0 0 100 0 0 cm /Im Do Q"};
  page.resources = "<< /XObject << /Im 3 0 R >> >>";
  const PageDrawing drawing = DrawPage(page, {image});
  ASSERT_EQ(Kinds(drawing), "FillPath StretchBlt");
  const ULONG fill = drawing.calls[0].brush.colour;
  EXPECT_NE(fill, 0xE6B31Au);  // not 1 - C - K and so on: red 0.1, green 0.7, blue 0.9
  ASSERT_TRUE(drawing.calls[1].source);
  EXPECT_TRUE(Near(FirstPixel(*drawing.calls[1].source), fill))
      << std::hex << FirstPixel(*drawing.calls[1].source) << " against " << fill;
  ASSERT_TRUE(drawing.calls[1].mask);
  EXPECT_EQ(drawing.calls[1].mask->bits[0] & 0xC0, 0x80);  // the blank pixel stays out
}

// An ICC-based space whose profile cannot be used is read as its alternate space, as before.
struct BadProfileCase {
  const char* name;
  std::string profile;
};

class BadProfiles : public ::testing::TestWithParam<BadProfileCase> {};

TEST_P(BadProfiles, FallBackToTheAlternateSpace) {
  PdfPageSource page{"/P cs 1 0.5 0 sc 0 0 10 10 re f q 20 0 10 10 re W n /Sh sh Q"};
  page.resources =
      "<< /ColorSpace << /P [/ICCBased 3 0 R] >> /Shading << /Sh << /ShadingType 2 /ColorSpace "
      "[/ICCBased 3 0 R] /Coords [20 0 30 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 "
      "0.5 0] /C1 [1 0.5 0] /N 1 >> /Extend [true true] >> >> >>";
  const PageDrawing drawing =
      DrawPage(page, {Stream("/N 3 /Alternate /DeviceRGB", GetParam().profile)});
  ASSERT_EQ(Kinds(drawing), "FillPath CopyBits");
  EXPECT_EQ(drawing.calls[0].brush.colour, 0x0080FFu);
  // The shading too, in the alternate space's colour (as MuPDF paints it, to 8 bits).
  ASSERT_TRUE(drawing.calls[1].source);
  EXPECT_TRUE(Near(FirstPixel(*drawing.calls[1].source), 0x0080FFu))
      << std::hex << FirstPixel(*drawing.calls[1].source);
  EXPECT_TRUE(drawing.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BadProfiles,
    ::testing::Values(
        BadProfileCase{"NotAProfile", "not an ICC profile"},
        BadProfileCase{"TruncatedHeader", std::string(40, '\0').replace(36, 4, "acsp")},
        // A header of an RGB profile and no tags: nothing converts through it.
        BadProfileCase{"NoTags", std::string(132, '\0')
                                     .replace(0, 4, std::string("\0\0\0\x84", 4))
                                     .replace(12, 8, "mntrRGB ")
                                     .replace(20, 4, "XYZ ")
                                     .replace(36, 4, "acsp")
                                     .replace(8, 4, std::string("\x02\x10\0\0", 4))},
        // A CMYK profile where the space says three channels.
        BadProfileCase{"WrongChannelCount",
                       testing::ReadFile("/usr/share/color/icc/ghostscript/ps_cmyk.icc")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::input
