// The drawing calls of a job file: path data into records, each value form with its defaults,
// images from PNG files and inline rows, and the errors with the key paths they name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobfile.h"
#include "jobfile/pathdata.h"

namespace vq::host {
namespace {

namespace fs = std::filesystem;

// The one drawing call of a job with `call` as its only call.
DrawCall Draw(const std::string& call, const std::string& base = ".") {
  // `base` is the folder against which image file names are resolved. A JobFileError from the
  // parser passes through to the caller, which the bad-call tests depend on.
  const JobSpec job = ParseJobText(R"({"pages": [{"calls": [)" + call + "]}]}", "job.json", base);
  // A non-fatal check, because googletest's ASSERT macros return without a value and so cannot be
  // used in a function that returns a DrawCall.
  EXPECT_EQ(job.pages[0].calls[0].kind, PageCall::Kind::Draw);
  return job.pages[0].calls[0].draw;
}

// Records written compactly: flags as letters (B begin, E end, C close, Z Béziers) and points
// in 1/16 pixels.
std::string Describe(const PathSpec& path) {
  // Letters appear in the fixed order B, E, C, Z, and records are separated by " | ". A figure
  // split over three records reads "B 0,0 16,0 | Z 32,0 48,16 48,32 | E 48,48": only the first
  // begins it and only the last ends it.
  std::string text;
  for (const auto& record : path.records) {
    if (!text.empty()) text += " | ";
    if (record.flags & PD_BEGINSUBPATH) text += 'B';
    if (record.flags & PD_ENDSUBPATH) text += 'E';
    if (record.flags & PD_CLOSEFIGURE) text += 'C';
    if (record.flags & PD_BEZIERS) text += 'Z';
    for (const auto& p : record.points) {
      text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
  }
  return text;
}

TEST(PathData, RecordsAsTheEngineEnumeratesThem) {
  struct Case {
    const char* data;
    const char* records;
  };
  // Coordinates are multiplied by 16 and rounded to the nearest whole number: 0.03 gives 0.48 and
  // so 0, while 0.04 gives 0.64 and so 1, with the same distances below zero. In "M1e1-.5L.5.5" a
  // sign or a second decimal point starts a new number, so it reads as 10,-0.5 and then 0.5,0.5.
  const Case cases[] = {
      {"M0 0 L100 0 L100 100 Z", "BEC 0,0 1600,0 1600,1600"},
      {"m10 10 h20 v20 h-20 z", "BEC 160,160 480,160 480,480 160,480"},
      // coordinates after a move are lines, relative after a relative move
      {"M0 0 10 0 10 10", "BE 0,0 160,0 160,160"},
      {"m5 5 1 0 0 1", "BE 80,80 96,80 96,96"},
      // a run of Béziers inside a figure is its own record; the next continues after it
      {"M0 0 L1 0 C2 0 3 1 3 2 L3 3", "B 0,0 16,0 | Z 32,0 48,16 48,32 | E 48,48"},
      {"M0 0 C1 0 2 1 2 2 3 3 4 4 5 5", "BEZ 0,0 16,0 32,16 32,32 48,48 64,64 80,80"},
      {"M10 10 c1 0 2 1 2 2", "BEZ 160,160 176,160 192,176 192,192"},
      {"M0 0 L1 1 M5 5 L6 6 Z", "BE 0,0 16,16 | BEC 80,80 96,96"},
      // drawing on after a close starts a new figure at the closed one's start
      {"M1 1 L2 1 Z L3 3", "BEC 16,16 32,16 | BE 16,16 48,48"},
      {"M1 1 L2 1 z m1 1 l1 0", "BEC 16,16 32,16 | BE 32,32 48,32"},
      // a move that never draws leaves nothing
      {"M0 0 M1 1 L2 2 M7 7", "BE 16,16 32,32"},
      {"", ""},
      {"M1e1-.5L.5.5", "BE 160,-8 8,8"},
      {"M0.03,0.04 L-0.03,-0.04", "BE 0,1 0,-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(ParsePathData(c.data)), c.records) << c.data;
  }
}

// Positions count from 1. When the data ends too early the position is one past its end, so the
// seven characters of "M0 0 L1" give 8. A number out of range is reported at its first character,
// hence 7 for "M0 0 L1e30 0".
TEST(PathData, FaultsNameTheirCharacter) {
  struct Case {
    const char* data;
    size_t position;
    const char* what;
  };
  const Case cases[] = {
      {"L0 0", 1, "must start with a move"},
      {"M0 0 L1", 8, "a number is expected"},
      {"M0 0 Q1 1", 6, "'Q' is not a path command"},
      {"M0 0 L1 1 Z 1 1", 13, "Z takes no coordinates"},
      {"M1e 0", 4, "exponent"},
      {"M0 0 L1e30 0", 7, "range of 28.4"},
  };
  for (const auto& c : cases) {
    try {
      ParsePathData(c.data);
      // Reaching this line means the parser accepted bad data. The failure is recorded without
      // ending the loop, so the remaining cases are still tried.
      ADD_FAILURE() << c.data << ": accepted";
    } catch (const PathDataError& e) {
      EXPECT_EQ(e.position, c.position) << c.data;
      EXPECT_NE(e.what.find(c.what), std::string::npos) << c.data << ": " << e.what;
    }
  }
}

// Each job below leaves out the keys whose defaults are then checked, so a changed default in the
// parser shows up here and not only in the output of jobs that rely on it.
TEST(DrawCalls, KeysLeftOutTakeTheirDefaults) {
  const DrawCall stroke = Draw(R"({"call": "StrokePath", "path": "M0 0 L1 1"})");
  EXPECT_EQ(stroke.kind, DrawCall::Kind::StrokePath);
  EXPECT_EQ(stroke.clip.kind, ClipSpec::Kind::Trivial);
  ASSERT_TRUE(stroke.transform.has_value());
  EXPECT_EQ(stroke.transform->eM11, 1.0f);
  EXPECT_EQ(stroke.transform->eM22, 1.0f);
  // The low byte is the foreground mix and the high byte the background mix, both R2_COPYPEN
  // (0x0D) here.
  EXPECT_EQ(stroke.mix, 0x0D0Du);
  EXPECT_EQ(stroke.brush.kind, BrushSpec::Kind::None);
  EXPECT_EQ(stroke.line.fl, 0u);
  // A cosmetic line keeps its width in the integer member of the union; a geometric one uses the
  // float member `e`, as the geometric line test reads it. Reading the wrong member would give a
  // meaningless number.
  EXPECT_EQ(stroke.line.elWidth.l, 1);
  EXPECT_EQ(stroke.line.iJoin, JOIN_ROUND);

  const DrawCall blt = Draw(R"({"call": "BitBlt", "source": {"width": 3, "height": 2,
      "format": "24bpp", "rows": ["000000000000000000", "000000000000000000"]}})");
  EXPECT_EQ(blt.rop, 0xCCCCu);
  EXPECT_EQ(blt.translate, TranslateKind::Auto);
  // Without a "target" key the target takes the image's size, 3 by 2, and without "sourceRect" the
  // whole image is the source.
  EXPECT_EQ(blt.target.right, 3);
  EXPECT_EQ(blt.target.bottom, 2);
  EXPECT_EQ(blt.sourceRect.right, 3);
  EXPECT_FALSE(blt.mask.has_value());

  const DrawCall fill = Draw(R"({"call": "FillPath", "path": "M0 0 L1 1 L0 1 Z"})");
  EXPECT_EQ(fill.fillOptions, FP_ALTERNATEMODE);

  const DrawCall line = Draw(R"({"call": "LineTo", "from": [5, 9], "to": [2.5, 3.4]})");
  // 2.5 rounds up to 3 and 3.4 down to 3, so the line runs from (5,9) to (3,3). Its bounds hold
  // both end pixels with exclusive far edges: left 3, right 5 + 1 = 6, bottom 9 + 1 = 10.
  EXPECT_EQ(line.to.x, 3);  // integer calls take the nearest pixel
  EXPECT_EQ(line.to.y, 3);
  EXPECT_EQ(line.bounds.left, 3);
  EXPECT_EQ(line.bounds.right, 6);
  EXPECT_EQ(line.bounds.bottom, 10);

  const DrawCall text = Draw(R"({"call": "TextOut", "text": "h\u00e9", "origin": [10, 20],
      "opaqueRect": [0, 0, 5, 5]})");
  EXPECT_EQ(text.text, u"h\u00e9");
  EXPECT_EQ(text.foreground.kind, BrushSpec::Kind::Solid);
  EXPECT_EQ(text.foreground.colour, 0u);
  // The opaque rectangle is filled with white unless a brush is given, while the text above
  // defaults to black (0).
  EXPECT_EQ(text.opaqueBrush.colour, 0xFFFFFFu);
  EXPECT_EQ(text.font.height, 100);
  EXPECT_EQ(text.origin->y, 20);

  // Glyph indices with the characters they stand for, one each (a pair of surrogates is one).
  const DrawCall glyphs = Draw(R"({"call": "TextOut", "glyphs": [43, 65535, 0],
      "text": "H\ud83d\ude00\u00e9", "positions": [[1, 2], [3, 4], [5, 6]]})");
  EXPECT_TRUE(glyphs.glyphIndices);
  EXPECT_EQ(glyphs.text, (std::u16string{43, 65535, 0}));
  // The text holds four UTF-16 units but three characters, since the surrogate pair joins into
  // 0x1F600. The count that has to match the three glyphs is that of the characters.
  EXPECT_EQ(glyphs.characters, (std::u32string{U'H', 0x1F600, 0xE9}));
  EXPECT_EQ(glyphs.positions.size(), 3u);
  // 55357 is 0xD83D, half of a surrogate pair if it were read as text. As a glyph index it is an
  // ordinary number and must pass through unchanged.
  const DrawCall bare = Draw(R"({"call": "TextOut", "glyphs": [55357], "origin": [0, 0]})");
  EXPECT_EQ(bare.text, std::u16string(1, char16_t{55357}));  // a glyph, not a lone surrogate
  EXPECT_TRUE(bare.characters.empty());
}

TEST(DrawCalls, ClipForms) {
  struct Case {
    const char* clip;
    ClipSpec::Kind kind;
  };
  // The key inside the clip value decides its kind. An explicit null means no clip object at all,
  // which differs from leaving the key out: that gives a trivial clip.
  const Case cases[] = {
      {"null", ClipSpec::Kind::None},
      {R"({"rect": [1, 2, 3, 4]})", ClipSpec::Kind::Rect},
      {R"({"rects": [[0, 0, 2, 2], [1, 1, 3, 3]]})", ClipSpec::Kind::Region},
      {R"({"path": "M0 0 L9 0 L9 9 Z", "fill": "winding"})", ClipSpec::Kind::Path},
  };
  for (const auto& c : cases) {
    const DrawCall call =
        Draw(std::string(R"({"call": "Paint", "brush": "#000000", "clip": )") + c.clip + "}");
    EXPECT_EQ(call.clip.kind, c.kind) << c.clip;
  }
  const DrawCall path =
      Draw(R"({"call": "Paint", "clip": {"path": "M0 0 L9 0 L9 9 Z", "fill": "winding"}})");
  EXPECT_EQ(path.clip.fillMode, FP_WINDINGMODE);
  // The clip's path goes through the same conversion to 1/16 pixels as a drawn path, so 9 becomes
  // 144. No brush is given here, so Paint must also be accepted without one.
  EXPECT_EQ(Describe(path.clip.path), "BEC 0,0 144,0 144,144");
}

TEST(DrawCalls, BrushesMixesRopsAndTranslations) {
  const DrawCall solid = Draw(R"({"call": "Paint", "brush": "#ff8000", "mix": "R2_XORPEN"})");
  EXPECT_EQ(solid.brush.kind, BrushSpec::Kind::Solid);
  // Colours are stored with red in the lowest byte, so "#ff8000" turns into 0x0080FF and "#0000ff"
  // below into 0xFF0000.
  EXPECT_EQ(solid.brush.colour, 0x0080FFu);
  EXPECT_EQ(solid.mix, 0x0707u);

  const DrawCall hatch = Draw(
      R"({"call": "Paint", "brush": {"hatch": "diagcross", "colour": "#0000ff"},
          "mix": {"foreground": "R2_COPYPEN", "background": "R2_NOP"}})");
  EXPECT_EQ(hatch.brush.kind, BrushSpec::Kind::Hatch);
  EXPECT_EQ(hatch.brush.hatch, HS_DIAGCROSS);
  EXPECT_EQ(hatch.brush.colour, 0xFF0000u);
  EXPECT_EQ(hatch.brush.background, 0xFFFFFFu);
  // Separate mixes are packed with the background in the high byte: R2_NOP (0x0B) over R2_COPYPEN
  // (0x0D). A single name, as in the XOR case above, fills both bytes.
  EXPECT_EQ(hatch.mix, 0x0B0Du);

  struct Case {
    const char* key;
    const char* value;
    ULONG expected;
  };
  // A number that fits a single mix or raster operation is doubled into both bytes: 7 becomes
  // 0x0707 and 102 (0x66) becomes 0x6666. A larger one is taken as the finished pair: 2829 is
  // 0x0B0D and 43724 is 0xAACC.
  const Case cases[] = {
      {"mix", "7", 0x0707},
      {"mix", "2829", 0x0B0D},
      {"rop", "\"PATINVERT\"", 0x5A5A},
      {"rop", "102", 0x6666},
      {"rop", "43724", 0xAACC},
      {"rop", R"({"foreground": "SRCCOPY", "background": "BLACKNESS"})", 0x00CC},
  };
  for (const auto& c : cases) {
    const std::string key = c.key;
    // Mixes are tried on Paint and raster operations on BitBlt, because a key that does not belong
    // to a call is an error. The blit states its target since it has no source image to take a
    // size from.
    const DrawCall call = Draw(std::string(R"({"call": )") +
                               (key == "mix" ? "\"Paint\"" : "\"BitBlt\", \"target\": [0,0,1,1]") +
                               ", \"" + key + "\": " + c.value + "}");
    EXPECT_EQ(key == "mix" ? call.mix : call.rop, c.expected) << c.value;
  }

  const DrawCall none = Draw(R"({"call": "CopyBits", "translate": null,
      "source": {"width": 1, "height": 1, "format": "32bpp", "rows": ["01020304"]}})");
  // Null asks for no translation object, whereas a missing key gives TranslateKind::Auto. The
  // transform in the next check follows the same pattern: null leaves it empty, while a missing
  // key yields the identity.
  EXPECT_EQ(none.translate, TranslateKind::None);
  EXPECT_FALSE(Draw(R"({"call": "StrokePath", "transform": null})").transform.has_value());
}

TEST(DrawCalls, GeometricLineAttributes) {
  const DrawCall call = Draw(R"({"call": "StrokePath", "path": "M0 0 L9 9", "line": {
      "width": 2.5, "geometric": true, "join": "miter", "cap": "butt", "miterLimit": 4,
      "style": [3, 1.5], "startGap": true}})");
  // The whole flag word is compared, so a stray flag fails as well. LA_STYLED comes from the
  // presence of "style"; the other two flags have keys of their own.
  EXPECT_EQ(call.line.fl, LA_GEOMETRIC | LA_STYLED | LA_STARTGAP);
  EXPECT_EQ(call.line.elWidth.e, 2.5f);
  EXPECT_EQ(call.line.iJoin, JOIN_MITER);
  EXPECT_EQ(call.line.iEndCap, ENDCAP_BUTT);
  EXPECT_EQ(call.line.eMiterLimit, 4.0f);
  ASSERT_EQ(call.line.style.size(), 2u);
  // Style lengths of a geometric line are floats, like its width. 1.5 would not survive in the
  // integer member of the union.
  EXPECT_EQ(call.line.style[1].e, 1.5f);
}

// Writes two lowercase digits per byte, high half first, in memory order. The expected strings can
// thus be read as the buffer's layout, padding included.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (auto b : bytes) text += {digits[b >> 4], digits[b & 15]};
  return text;
}

// Rows are written from the picture's top; a bottom-up image keeps its bottom row first.
TEST(DrawCalls, InlineRowsOfEachFormat) {
  struct Case {
    const char* image;
    LONG stride;
    const char* bits;
  };
  // Strides are rounded up to a multiple of 4 bytes and the padding is zero: 9 pixels at 1bpp need
  // 2 bytes and take 4, and 2 pixels at 24bpp need 6 and take 8. Bottom-up images store the second
  // written row first.
  const Case cases[] = {
      {R"("width": 9, "format": "1bpp", "rows": ["ff80", "0100"])", 4, "ff80000001000000"},
      {R"("width": 9, "format": "1bpp", "rows": ["ff80", "0100"], "bottomUp": true)", 4,
       "01000000ff800000"},
      {R"("width": 3, "format": "4bpp", "palette": ["#000000", "#ffffff", "#ff0000", "#00ff00"],
          "rows": ["0120", "3210"])",
       4, "0120000032100000"},
      {R"("width": 1, "format": "8bpp", "palette": ["#000000", "#ffffff"], "rows": ["01", "00"],
          "bottomUp": true)",
       4, "0000000001000000"},
      {R"("width": 1, "format": "16bpp", "rows": ["1f00", "e07f"])", 4, "1f000000e07f0000"},
      {R"("width": 2, "format": "24bpp", "rows": ["0000ffff0000", "00ff0000ff00"])", 8,
       "0000ffff0000000000ff0000ff000000"},
      {R"("width": 1, "format": "32bpp", "rows": ["01020304", "05060708"], "bottomUp": true)", 4,
       "0506070801020304"},
  };
  for (const auto& c : cases) {
    const DrawCall call =
        Draw(std::string(R"({"call": "CopyBits", "source": {"height": 2, )") + c.image + "}}");
    const ImageSpec& image = *call.source;
    EXPECT_EQ(image.stride, c.stride) << c.image;
    EXPECT_EQ(Hex(image.bits), c.bits) << c.image;
    // Walking the picture from its top row goes backwards through a bottom-up buffer. The stride
    // is then negative, and the top row starts after the rows below it, which is one stride for
    // these images of height 2.
    EXPECT_EQ(image.lDelta(), image.bottomUp ? -c.stride : c.stride);
    EXPECT_EQ(image.scan0Offset(), image.bottomUp ? static_cast<size_t>(c.stride) : 0u);
  }
}

// A folder of its own, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in the buffer it is given, so the name must be in a
    // writable string, and path_ can be set only after the call. If it fails, the constructor
    // throws and the destructor does not run, as no folder exists.
    std::string pattern = (fs::temp_directory_path() / "drawcalls_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the whole test program.
    fs::remove_all(path_, error);
  }
  std::string base() const { return path_.string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a job that names it is parsed. Binary mode keeps line-end bytes inside the PNG data as they
    // are.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

// Two pixels, red then blue, 8-bit RGB.
const std::string kRgbPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63"
    "\xf8\xcf\x00\x04\xff\x01\x07\x00\x01\xff\x3d\x7d\x8c\x49\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82",
    70);
// One pixel (200, 100, 0) at alpha 128.
const std::string kRgbaPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63"
    "\x38\x91\xc2\xd0\x00\x00\x04\xd1\x01\xad\x5a\x62\x3d\x5d\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82",
    70);
// Three pixels of a 2-bit palette image: black, white, (0, 128, 255).
const std::string kPalettePng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00"
    "\x00\x01\x02\x03\x00\x00\x00\x66\x8e\xfc\x27\x00\x00\x00\x09\x50\x4c\x54\x45\x00\x00\x00"
    "\xff\xff\xff\x00\x80\xff\x65\x47\xf4\xb7\x00\x00\x00\x0a\x49\x44\x41\x54\x78\xda\x63\x90"
    "\x00\x00\x00\x1a\x00\x19\x80\x00\x8e\xbb\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    88);

TEST(DrawCalls, PngFilesBesideTheJob) {
  TempDir dir;
  dir.Write("rgb.png", kRgbPng);
  dir.Write("rgba.png", kRgbaPng);
  dir.Write("palette.png", kPalettePng);
  struct Case {
    const char* file;
    ULONG format;
    const char* bits;
  };
  // Pixels are stored blue first, so red then blue becomes 0000ff ff0000 plus two bytes of
  // padding. With alpha, colours are scaled by 128/255: 200 becomes 100 (0x64) and 100 becomes 50
  // (0x32). The 2-bit palette indices 0, 1, 2 are widened to one byte each.
  const Case cases[] = {
      {"rgb.png", BMF_24BPP, "0000ffff00000000"},
      {"rgba.png", BMF_32BPP, "00326480"},  // premultiplied B, G, R and A
      {"palette.png", BMF_8BPP, "00010200"},
  };
  for (const auto& c : cases) {
    const DrawCall call = Draw(
        std::string(R"({"call": "CopyBits", "source": {"file": ")") + c.file + "\"}}", dir.base());
    EXPECT_EQ(call.source->format, c.format) << c.file;
    EXPECT_EQ(Hex(call.source->bits), c.bits) << c.file;
  }
  const DrawCall palette =
      Draw(R"({"call": "CopyBits", "source": {"file": "palette.png"}})", dir.base());
  // Palette entries use the same order as brush colours, red lowest, so (0, 128, 255) is 0xFF8000.
  EXPECT_EQ(palette.source->palette, (std::vector<ULONG>{0x000000, 0xFFFFFF, 0xFF8000}));
}

struct BadCall {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores, as googletest requires.
  const char* name;
  const char* call;
  // Relative to the call; the test puts "pages[0].calls[0]." in front. The message below need only
  // be a part of the full error text.
  const char* path;
  const char* message;
};

// Some cases check how things are counted. In the 4bpp row "12" pixel 0 has index 1 and pixel 1
// has index 2, which a palette of 2 entries lacks. Glyphs 55357 and 56832 would pair up as
// surrogates in text but must count as 2 glyphs.
const BadCall kBadCalls[] = {
    {"PathThatDoesNotParse", R"({"call": "FillPath", "path": "M0 0 L1 x"})", "path",
     "character 9: a number is expected"},
    {"MissingImageFile", R"({"call": "CopyBits", "source": {"file": "none.png"}})", "source.file",
     "No such file or directory"},
    {"FileThatIsNoPng", R"({"call": "CopyBits", "source": {"file": "notpng.png"}})", "source.file",
     "as PNG:"},
    {"RowOfTheWrongLength",
     R"({"call": "CopyBits", "source": {"width": 3, "height": 1, "format": "24bpp",
         "rows": ["0000ff"]}})",
     "source.rows[0]", "is 3 bytes; a 3-pixel 24bpp row is 9 bytes"},
    {"RowsForTheWrongHeight",
     R"({"call": "CopyBits", "source": {"width": 1, "height": 2, "format": "8bpp",
         "palette": ["#000000"], "rows": ["00"]}})",
     "source.rows", "holds 1 rows; the image is 2 high"},
    {"IndexBeyondThePalette",
     R"({"call": "CopyBits", "source": {"width": 2, "height": 1, "format": "4bpp",
         "palette": ["#000000", "#ffffff"], "rows": ["12"]}})",
     "source.rows[0]", "pixel 1 is index 2, beyond the palette of 2"},
    {"PaletteMissing",
     R"({"call": "CopyBits", "source": {"width": 1, "height": 1, "format": "8bpp", "rows": ["00"]}})",
     "source.palette", "is required for 8bpp"},
    {"UnknownHatch", R"({"call": "Paint", "brush": {"hatch": "dots"}})", "brush.hatch",
     "\"dots\" is not a hatch"},
    {"UnknownRop", R"({"call": "BitBlt", "target": [0, 0, 1, 1], "rop": "SRCXOR"})", "rop",
     "\"SRCXOR\" is not a raster operation"},
    {"UnknownMix", R"({"call": "Paint", "mix": "R2_COPY"})", "mix", "\"R2_COPY\" is not a mix"},
    {"EmptyRectangleList", R"({"call": "Paint", "clip": {"rects": []}})", "clip.rects",
     "at least one rectangle"},
    {"UnknownKeyInACall", R"({"call": "LineTo", "from": [0, 0], "to": [1, 1], "colour": 1})",
     "colour", "unknown key for LineTo"},
    {"MaskNotOneBit",
     R"({"call": "BitBlt", "target": [0, 0, 1, 1], "mask": {"width": 1, "height": 1,
         "format": "24bpp", "rows": ["000000"]}})",
     "mask", "must be a 1bpp image"},
    {"GradientIndexBeyondTheVertices",
     R"({"call": "GradientFill", "vertices": [{"point": [0, 0], "colour": "#000000"}],
         "rectangles": [[0, 1]]})",
     "rectangles[0][1]", "is vertex 1 of 1"},
    {"PositionsForTheWrongText", R"({"call": "TextOut", "text": "ab", "positions": [[0, 0]]})",
     "positions", "holds 1 points for 2 characters"},
    {"PositionsForTheWrongGlyphs",
     R"({"call": "TextOut", "glyphs": [55357, 56832], "positions": [[0, 0]]})", "positions",
     "holds 1 points for 2 glyphs"},
    {"CharactersForTheWrongGlyphs",
     R"({"call": "TextOut", "glyphs": [1, 2], "text": "abc", "origin": [0, 0]})", "text",
     "holds 3 characters for 2 glyphs"},
    {"GlyphIndexBeyondSixteenBits", R"({"call": "TextOut", "glyphs": [65536], "origin": [0, 0]})",
     "glyphs[0]", "must be an integer from 0 to 65535"},
    {"NeitherTextNorGlyphs", R"({"call": "TextOut", "origin": [0, 0]})", "text", "required"},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCall. It makes a failure show the job text and not the raw bytes of the struct.
void PrintTo(const BadCall& bad, std::ostream* out) { *out << bad.call; }

class BadCallTest : public testing::TestWithParam<BadCall> {};

TEST_P(BadCallTest, NamesThePathAndTheFault) {
  const BadCall& bad = GetParam();
  TempDir dir;
  // Starts with a GIF signature, so the file opens but fails to decode. That separates this fault
  // from the missing-file case, which reports a different message at the same key path.
  dir.Write("notpng.png", "GIF89a");
  const std::string prefix = "pages[0].calls[0]";
  try {
    Draw(bad.call, dir.base());
    // Reached only if parsing did not throw. A different exception type is not caught here and
    // fails the test through googletest's own handling.
    FAIL() << "accepted";
  } catch (const JobFileError& e) {
    // The path is compared whole while the message is only searched, so a fault reported at the
    // parent key, such as "source" in place of "source.rows[0]", does not pass.
    EXPECT_EQ(e.keyPath(), prefix + "." + bad.path) << e.what();
    EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCallTest, testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::host
