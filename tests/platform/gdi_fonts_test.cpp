// The screen DC's font services: face resolution, font data, metrics, widths, glyph bitmaps,
// damaged font files and the life of DCs and fonts.
#include <gtest/gtest.h>
#include "gdi_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "environment.h"
#include "gdi/fonts.h"
#include "win32/text.h"

namespace {

// The tests run the GDI font calls against real installed fonts and check the answers against the
// font files or against each other. Most go through SelectedFont, which pairs a screen DC with a
// font and gives both back, and through Glyph, which fetches one character's bitmap. A font
// request is resolved first by the machine's own font table and then by fontconfig, so the DejaVu
// and Liberation files must be installed at these paths. Objects made by a test have to be
// released before its fixture counts the live ones.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";

// A path that cannot be opened gives an empty vector, because the stream iterators are at their
// end from the start.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A negative height asks for the character height and a positive one for the cell height. The
// escapement is in tenths of a degree, counter-clockwise.
LOGFONTW Request(const std::u16string& face, LONG height, LONG weight = FW_NORMAL,
                 bool italic = false, LONG escapement = 0) {
  LOGFONTW request{};
  request.lfHeight = height;
  request.lfWeight = weight;
  request.lfItalic = italic ? 1 : 0;
  request.lfEscapement = escapement;
  // The copy leaves out the last element and adds no terminator itself; the zeroed structure
  // supplies it.
  face.copy(request.lfFaceName, LF_FACESIZE - 1);
  return request;
}

// Each pair is a fixed-point number with its fraction first, so {0, 1} is 1.0 and the matrix
// leaves glyphs as they are.
constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Packs the tag with its first letter in the lowest byte, the order GetFontData expects, so "head"
// becomes 0x64616568. Going through unsigned char keeps a letter above 0x7F from spreading its
// sign into the other bytes.
constexpr DWORD Tag(const char (&name)[5]) {
  return static_cast<DWORD>(static_cast<unsigned char>(name[0])) |
         static_cast<DWORD>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<DWORD>(static_cast<unsigned char>(name[2])) << 16 |
         static_cast<DWORD>(static_cast<unsigned char>(name[3])) << 24;
}

// A screen DC with one font selected; everything is given back at the end.
class SelectedFont {
 public:
  // A step that fails leaves its member null, and the destructor then skips it. Callers check ok()
  // before they use the font.
  explicit SelectedFont(const LOGFONTW& request) {
    dc_ = GetDC(nullptr);
    font_ = CreateFontIndirectW(&request);
    if (dc_ && font_) previous_ = SelectObject(dc_, font_);
  }
  ~SelectedFont() {
    // The former font goes back first, since a font that is still selected cannot be deleted and
    // the check below would fail.
    if (previous_) SelectObject(dc_, previous_);
    if (font_) {
      EXPECT_TRUE(DeleteObject(font_));
    }
    if (dc_) {
      EXPECT_EQ(ReleaseDC(nullptr, dc_), 1);
    }
  }
  bool ok() const { return dc_ && font_ && previous_; }
  HDC dc() const { return dc_; }

  // Asks for the size first and then for the bytes. Table 0 stands for the whole file, and a table
  // the font lacks gives an empty vector.
  std::vector<std::uint8_t> Data(DWORD table) const {
    const DWORD size = GetFontData(dc_, table, 0, nullptr, 0);
    if (size == GDI_ERROR) return {};
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(GetFontData(dc_, table, 0, bytes.data(), size), size);
    return bytes;
  }
  std::u16string Face() const {
    // Zeroed, so a call that writes nothing yields an empty name and not stray characters.
    WCHAR name[64] = {};
    GetTextFaceW(dc_, 64, name);
    return name;
  }
  TEXTMETRICW Metrics() const {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
    return tm;
  }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

struct GlyphBitmap {
  DWORD size = GDI_ERROR;
  GLYPHMETRICS metrics{};
  std::vector<std::uint8_t> bits;
  // Rows run from the top, are padded to 32 bits and hold the leftmost pixel in the highest bit.
  // With a box 44 wide the stride is (44 + 31) / 32 * 4 = 8 bytes, and x = 10 is bit 0x20 of byte
  // 1. x may go past the box up to the end of the row, which lets a test look at the padding; y
  // must stay inside the box.
  bool Pixel(UINT x, UINT y) const {
    const size_t stride = (metrics.gmBlackBoxX + 31) / 32 * 4;
    return bits[y * stride + x / 8] & (0x80 >> (x % 8));
  }
};

GlyphBitmap Glyph(HDC dc, UINT character) {
  GlyphBitmap glyph;
  // With no buffer the call returns the byte count. GDI_ERROR leaves the bits empty, so callers
  // check size before they read a pixel.
  glyph.size = GetGlyphOutlineW(dc, character, GGO_BITMAP, &glyph.metrics, 0, nullptr, &kIdentity);
  if (glyph.size == GDI_ERROR) return glyph;
  // Filled with a pattern so that bytes the second call fails to write show up as ink where blank
  // is expected.
  glyph.bits.assign(glyph.size, 0xEE);
  EXPECT_EQ(GetGlyphOutlineW(dc, character, GGO_BITMAP, &glyph.metrics, glyph.size,
                             glyph.bits.data(), &kIdentity),
            glyph.size);
  return glyph;
}

using GdiFontsTest = GdiLeakCheckedTest;

TEST_F(GdiFontsTest, FaceNamesResolveToTheInstalledFiles) {
  struct Case {
    std::u16string face;
    LONG weight;
    bool italic;
    std::u16string family;
    std::string file;
  };
  const Case cases[] = {
      {u"DejaVu Sans", FW_NORMAL, false, u"DejaVu Sans", kDejaVuSans},
      {u"dejavu sans", FW_BOLD, false, u"DejaVu Sans",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {u"Liberation Serif", FW_NORMAL, false, u"Liberation Serif",
       kLiberation + "LiberationSerif-Regular.ttf"},
      {u"Liberation Serif", FW_NORMAL, true, u"Liberation Serif",
       kLiberation + "LiberationSerif-Italic.ttf"},
      {u"Liberation Sans", FW_BOLD, false, u"Liberation Sans",
       kLiberation + "LiberationSans-Bold.ttf"},
      // A face this machine does not have gets fontconfig's closest match.
      {u"No Such Face", FW_NORMAL, false, u"DejaVu Sans", kDejaVuSans},
  };
  // The family name alone cannot tell regular from bold or italic, so the whole font data is
  // compared with the file that should have been chosen.
  for (const Case& c : cases) {
    SCOPED_TRACE(vq::Utf16ToUtf8(c.face));
    SelectedFont font(Request(c.face, -20, c.weight, c.italic));
    ASSERT_TRUE(font.ok());
    EXPECT_EQ(font.Face(), c.family);
    EXPECT_EQ(font.Data(0), ReadFile(c.file));
  }
}

TEST_F(GdiFontsTest, TheMachinesFontTableWinsOverTheInstalledFonts) {
  // A serif file stands behind a sans face name, so the result shows whether the table or the
  // installed font was used.
  const std::string serif = kLiberation + "LiberationSerif-Regular.ttf";
  vq::CurrentEnvironment().system.SetFont("DejaVu Sans", serif);
  vq::CurrentEnvironment().system.SetFont("Eurostile Bold", kDejaVuSans);
  for (const auto& [face, file] :
       {std::pair{u"dejavu SANS", serif}, std::pair{u"Eurostile Bold", kDejaVuSans}}) {
    SelectedFont font(Request(face, -20));
    ASSERT_TRUE(font.ok());
    EXPECT_EQ(font.Data(0), ReadFile(file));
  }
  // The face keeps the name the table gives it: that is this machine's name for the font.
  SelectedFont font(Request(u"eurostile bold", -20));
  EXPECT_EQ(font.Face(), u"Eurostile Bold");
}

// The offset and length of a table, read from the file's own directory.
std::pair<size_t, size_t> TableSpan(const std::vector<std::uint8_t>& file, const char* tag) {
  // Font files store numbers with the highest byte first, so they are put together byte by byte
  // whatever the host's own order.
  const auto be32 = [&](size_t at) {
    return size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  const size_t tables = size_t{file[4]} << 8 | file[5];
  for (size_t i = 0; i < tables; ++i) {
    // A 12-byte header comes before records of 16 bytes, so record 2 starts at 12 + 32 = 44. A
    // record holds the tag, a checksum, then the offset at 8 and the length at 12.
    const size_t record = 12 + 16 * i;
    if (std::equal(tag, tag + 4, file.begin() + static_cast<std::ptrdiff_t>(record))) {
      return {be32(record + 8), be32(record + 12)};
    }
  }
  // A tag that is not in the directory gives a length of zero, which the caller checks before it
  // compares anything.
  return {0, 0};
}

TEST_F(GdiFontsTest, FontDataGivesTablesAndPiecesOfThemAsTheFileHoldsThem) {
  SelectedFont font(Request(u"DejaVu Sans", -20));
  ASSERT_TRUE(font.ok());
  const std::vector<std::uint8_t> file = ReadFile(kDejaVuSans);
  for (const char* tag : {"head", "cmap", "OS/2"}) {
    SCOPED_TRACE(tag);
    const auto [offset, length] = TableSpan(file, tag);
    ASSERT_GT(length, 0u);
    // Same packing as Tag, written out because Tag takes only an array of known length and the
    // loop has a pointer.
    const DWORD value = static_cast<DWORD>(tag[0]) | static_cast<DWORD>(tag[1]) << 8 |
                        static_cast<DWORD>(tag[2]) << 16 | static_cast<DWORD>(tag[3]) << 24;
    const std::vector<std::uint8_t> table = font.Data(value);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), file.begin() + offset,
                           file.begin() + offset + length));
    EXPECT_EQ(table.size(), length);
  }

  // A piece from an offset; a buffer larger than what is left gets only what is left.
  const auto [headOffset, headLength] = TableSpan(file, "head");
  std::uint8_t piece[8] = {};
  EXPECT_EQ(GetFontData(font.dc(), Tag("head"), 12, piece, 4), 4u);
  EXPECT_TRUE(std::equal(piece, piece + 4, file.begin() + headOffset + 12));  // magic number
  // Two bytes remain from this offset, so the request for 8 is cut to 2 and not refused.
  EXPECT_EQ(GetFontData(font.dc(), Tag("head"), headLength - 2, piece, 8), 2u);
  // Without a buffer the answer is what remains from the offset, not the length of the whole
  // table.
  EXPECT_EQ(GetFontData(font.dc(), Tag("head"), 4, nullptr, 0), headLength - 4);

  struct Bad {
    const char* name;
    DWORD table;
    DWORD offset;
  };
  // The second offset is one byte past the table's end, and the third lies close to the top of the
  // 32-bit range, where adding a larger length would wrap round to a small number.
  for (const Bad& bad :
       {Bad{"missing table", Tag("zzzz"), 0},
        Bad{"offset past the end", Tag("head"), static_cast<DWORD>(headLength + 1)},
        Bad{"offset past the file", 0, 0xFFFFFFF0}}) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(GetFontData(font.dc(), bad.table, bad.offset, piece, 8), GDI_ERROR);
  }
  EXPECT_EQ(GetFontData(nullptr, 0, 0, nullptr, 0), GDI_ERROR);
}

TEST_F(GdiFontsTest, MetricsWidthsAndExtentsAgree) {
  struct Case {
    std::u16string face;
    LONG height;
  };
  for (const Case& c :
       {Case{u"DejaVu Sans", -32}, Case{u"Liberation Serif", -50}, Case{u"Liberation Sans", 40}}) {
    SCOPED_TRACE(vq::Utf16ToUtf8(c.face) + " " + std::to_string(c.height));
    SelectedFont font(Request(c.face, c.height));
    ASSERT_TRUE(font.ok());
    const TEXTMETRICW tm = font.Metrics();
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // For -32 the height without the internal leading must be 32; for 40 the ascent and descent
    // together must be 40.
    if (c.height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);  // the character height
    } else {
      EXPECT_EQ(tm.tmHeight, c.height);  // the cell height
    }
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_LT(tm.tmAveCharWidth, tm.tmMaxCharWidth);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);

    // Covers the characters from 'A' to 'z', 122 - 65 + 1 = 58 of them, punctuation between the
    // two alphabets included. The width of character c is at c - 'A'.
    INT widths['z' - 'A' + 1] = {};
    ASSERT_TRUE(GetCharWidth32W(font.dc(), 'A', 'z', widths));
    for (INT width : widths) {
      EXPECT_GT(width, 0);
      EXPECT_LE(width, tm.tmMaxCharWidth);
    }
    // The extent of a text is the sum of its characters' widths, its height the font's.
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(font.dc(), u"AWzA", 4, &extent));
    // A plain sum means that no kerning is applied; a pair such as "AW" would otherwise come out
    // narrower.
    EXPECT_EQ(extent.cx, widths[0] + widths['W' - 'A'] + widths['z' - 'A'] + widths[0]);
    EXPECT_EQ(extent.cy, tm.tmHeight);
    ASSERT_TRUE(GetTextExtentPoint32W(font.dc(), u"", 0, &extent));
    EXPECT_EQ(extent.cx, 0);

    // A character's advance in its glyph metrics is its width.
    const GlyphBitmap a = Glyph(font.dc(), 'A');
    EXPECT_EQ(a.metrics.gmCellIncX, widths[0]);
    EXPECT_EQ(a.metrics.gmCellIncY, 0);
  }
}

TEST_F(GdiFontsTest, BadArgumentsAreRefused) {
  SelectedFont font(Request(u"DejaVu Sans", -20));
  ASSERT_TRUE(font.ok());
  INT widths[2];
  SIZE extent;
  GLYPHMETRICS metrics;
  // The last character comes before the first, so the range is empty and has to be refused before
  // a count is worked out from it.
  EXPECT_FALSE(GetCharWidth32W(font.dc(), 'B', 'A', widths));
  EXPECT_FALSE(GetCharWidth32W(font.dc(), 'A', 'B', nullptr));
  EXPECT_FALSE(GetTextExtentPoint32W(font.dc(), u"A", -1, &extent));
  EXPECT_FALSE(GetTextExtentPoint32W(font.dc(), nullptr, 1, &extent));
  EXPECT_FALSE(GetTextMetricsW(font.dc(), nullptr));
  EXPECT_EQ(GetGlyphOutlineW(font.dc(), 'A', GGO_BITMAP, &metrics, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(
      GetGlyphOutlineW(font.dc(), 'A', 6 /* an outline format */, &metrics, 0, nullptr, &kIdentity),
      GDI_ERROR);
  const GlyphBitmap a = Glyph(font.dc(), 'A');
  // One byte less than the bitmap needs, which must fail and not give a bitmap with its end cut
  // off.
  std::vector<std::uint8_t> small(a.size - 1);
  EXPECT_EQ(
      GetGlyphOutlineW(font.dc(), 'A', GGO_BITMAP, &metrics, a.size - 1, small.data(), &kIdentity),
      GDI_ERROR);
  // Only the screen has a DC here, so a window handle other than null gets none.
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(1)), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, reinterpret_cast<HDC>(8)), 0);
  EXPECT_EQ(SelectObject(font.dc(), reinterpret_cast<HGDIOBJ>(8)), nullptr);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(8)));
  LOGFONTW huge = Request(u"DejaVu Sans", -20000);
  EXPECT_EQ(CreateFontIndirectW(&huge), nullptr);
  huge.lfHeight = static_cast<LONG>(0x80000000u);  // whose magnitude does not fit a LONG
  EXPECT_EQ(CreateFontIndirectW(&huge), nullptr);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST_F(GdiFontsTest, GlyphBitmapsHaveATightBoxAndRowsPaddedTo32Bits) {
  SelectedFont font(Request(u"DejaVu Sans", -64));
  ASSERT_TRUE(font.ok());
  const TEXTMETRICW tm = font.Metrics();
  const GlyphBitmap a = Glyph(font.dc(), 'A');
  ASSERT_NE(a.size, GDI_ERROR);
  const GLYPHMETRICS& m = a.metrics;
  // DejaVu's capitals are 0.73 em tall, and "A" stands on the baseline.
  EXPECT_NEAR(m.gmBlackBoxY, 47u, 1u);
  EXPECT_NEAR(m.gmBlackBoxX, 44u, 2u);
  // The origin is the top left corner of the box, measured up from the baseline. For a letter
  // standing on the baseline it equals the height of the box.
  EXPECT_EQ(m.gmptGlyphOrigin.y, static_cast<LONG>(m.gmBlackBoxY));
  EXPECT_GE(m.gmptGlyphOrigin.x, 0);
  EXPECT_LT(m.gmptGlyphOrigin.y, tm.tmAscent);
  const size_t stride = (m.gmBlackBoxX + 31) / 32 * 4;
  // Widths from 33 to 64 pixels give 8 bytes a row, so the tolerance of 2 around 44 cannot change
  // this.
  EXPECT_EQ(stride, 8u);
  EXPECT_EQ(a.size, stride * m.gmBlackBoxY);

  // Ink touches every side of the box, and the padding after each row is zero.
  bool top = false, bottom = false, left = false, right = false;
  for (UINT x = 0; x < m.gmBlackBoxX; ++x) {
    top = top || a.Pixel(x, 0);
    bottom = bottom || a.Pixel(x, m.gmBlackBoxY - 1);
  }
  for (UINT y = 0; y < m.gmBlackBoxY; ++y) {
    left = left || a.Pixel(0, y);
    right = right || a.Pixel(m.gmBlackBoxX - 1, y);
    // Goes on from the edge of the box to the end of the padded row, for example from 44 to 63.
    for (UINT x = m.gmBlackBoxX; x < stride * 8; ++x) EXPECT_FALSE(a.Pixel(x, y));
  }
  EXPECT_TRUE(top && bottom && left && right);
  // The apex is in the middle of the top row, the feet at the ends of the bottom row.
  EXPECT_TRUE(a.Pixel(m.gmBlackBoxX / 2, 0));
  EXPECT_FALSE(a.Pixel(m.gmBlackBoxX / 2, m.gmBlackBoxY - 1));

  // A space paints nothing: a 1 x 1 blank whose size matches its box.
  const GlyphBitmap space = Glyph(font.dc(), ' ');
  EXPECT_EQ(space.metrics.gmBlackBoxX, 1u);
  EXPECT_EQ(space.metrics.gmBlackBoxY, 1u);
  EXPECT_EQ(space.size, 4u);
  EXPECT_EQ(space.bits, std::vector<std::uint8_t>(4, 0));
  EXPECT_GT(space.metrics.gmCellIncX, 0);
}

TEST_F(GdiFontsTest, TheEscapementTurnsTheGlyphs) {
  SelectedFont upright(Request(u"DejaVu Sans", -64));
  ASSERT_TRUE(upright.ok());
  const GlyphBitmap l = Glyph(upright.dc(), 'L');
  ASSERT_NE(l.size, GDI_ERROR);
  const UINT w = l.metrics.gmBlackBoxX, h = l.metrics.gmBlackBoxY;
  const SHORT advance = l.metrics.gmCellIncX;
  struct Case {
    LONG escapement;
    UINT width, height;
    SHORT incX, incY;
  };
  // A quarter turn swaps the sides of the box and moves the advance from X to Y, positive upwards;
  // a half turn only makes the advance negative. Angles outside one turn wrap, so 4500 acts like
  // 900 and -900 like 2700.
  const Case cases[] = {
      {900, h, w, 0, advance},
      {1800, w, h, static_cast<SHORT>(-advance), 0},
      {2700, h, w, 0, static_cast<SHORT>(-advance)},
      {3600 + 900, h, w, 0, advance},
      {-900, h, w, 0, static_cast<SHORT>(-advance)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    SelectedFont turned(Request(u"DejaVu Sans", -64, FW_NORMAL, false, c.escapement));
    ASSERT_TRUE(turned.ok());
    const GlyphBitmap g = Glyph(turned.dc(), 'L');
    ASSERT_NE(g.size, GDI_ERROR);
    // One pixel of slack, because the turned outline meets the pixel grid differently; the
    // advances below must match exactly.
    EXPECT_NEAR(g.metrics.gmBlackBoxX, c.width, 1u);
    EXPECT_NEAR(g.metrics.gmBlackBoxY, c.height, 1u);
    EXPECT_EQ(g.metrics.gmCellIncX, c.incX);
    EXPECT_EQ(g.metrics.gmCellIncY, c.incY);
  }
  // Turned a quarter counter-clockwise, the foot of the L lies along the bitmap's right side
  // and its stem along the bottom.
  SelectedFont quarter(Request(u"DejaVu Sans", -64, FW_NORMAL, false, 900));
  const GlyphBitmap q = Glyph(quarter.dc(), 'L');
  const UINT qw = q.metrics.gmBlackBoxX, qh = q.metrics.gmBlackBoxY;
  // The two right corners show the foot, and the next line finds the stem at the left and the
  // middle of the bottom. The top left corner stays empty, which rules out a turn the other way.
  EXPECT_TRUE(q.Pixel(qw - 1, 0) && q.Pixel(qw - 1, qh - 1));
  EXPECT_TRUE(q.Pixel(0, qh - 1) && q.Pixel(qw / 2, qh - 1));
  EXPECT_FALSE(q.Pixel(0, 0));
  // Extents are measured along the baseline, whatever the turn.
  SIZE flat{}, turned{};
  EXPECT_TRUE(GetTextExtentPoint32W(upright.dc(), u"LL", 2, &flat));
  EXPECT_TRUE(GetTextExtentPoint32W(quarter.dc(), u"LL", 2, &turned));
  EXPECT_EQ(flat.cx, turned.cx);
}

// A scratch file that goes away with the test.
class ScratchFile {
 public:
  // The stream closes at the end of the constructor, so the bytes are on disk before anyone uses
  // the path.
  ScratchFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
      : path_((std::filesystem::temp_directory_path() / name).string()) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(GdiFontsTest, DamagedFontFilesAreRefused) {
  const std::vector<std::uint8_t> good = ReadFile(kDejaVuSans);
  ASSERT_GT(good.size(), 4096u);
  // A complete header with a few records after it. A high byte of 0xFF claims at least 65280
  // tables, whose records alone would take over a million bytes.
  std::vector<std::uint8_t> manyTables(good.begin(), good.begin() + 64);
  manyTables[4] = 0xFF;  // numTables 0xFF..: the directory runs past the file
  std::vector<std::uint8_t> farTable = good;
  // The first table record's offset points far beyond the end of the file.
  farTable[12 + 8] = 0x7F;
  // A collection header that announces one font and puts it at 0x7F000000, while the data is only
  // 16 bytes long.
  std::vector<std::uint8_t> collection = {'t', 't', 'c', 'f', 0,    1, 0, 0,
                                          0,   0,   0,   1,   0x7F, 0, 0, 0};
  std::vector<std::uint8_t> garbage(4096);
  // A fixed formula gives the same nonsense on each run; it starts with 3, 10, 17, 24, which is no
  // font signature.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7 + 3);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"cut after the directory", std::vector<std::uint8_t>(good.begin(), good.begin() + 1024)},
      {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"directory past the end", manyTables},
      {"table past the end", farTable},
      {"collection pointing outside", collection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop. The name is the same each time, so the file is removed
    // before the next case writes its own.
    ScratchFile file("vq-gdi-damaged.ttf", c.bytes);
    vq::CurrentEnvironment().system.SetFont("Damaged", file.path());
    const LOGFONTW request = Request(u"Damaged", -20);
    // Cleared so that the code read below must come from this call and not from the case before.
    SetLastError(0);
    EXPECT_EQ(CreateFontIndirectW(&request), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  vq::CurrentEnvironment().system.SetFont("Missing", "/nonexistent/font.ttf");
  const LOGFONTW missing = Request(u"Missing", -20);
  // A face in the machine's table is not replaced by another font when its file fails. A missing
  // file also has a different error from a damaged one.
  EXPECT_EQ(CreateFontIndirectW(&missing), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(GdiFontsTest, FontsAndDcsLiveUntilTheyAreGivenBack) {
  const size_t live = vq::LiveGdiObjectCount();
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // A new DC has the system font, which answers like any other.
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_GT(tm.tmHeight, 0);

  const LOGFONTW request = Request(u"Liberation Sans", -30);
  HFONT first = CreateFontIndirectW(&request);
  HFONT second = CreateFontIndirectW(&request);
  ASSERT_TRUE(first && second);
  // The DC and the two fonts make three; the system font that came with the DC is not counted.
  EXPECT_EQ(vq::LiveGdiObjectCount(), live + 3);
  HGDIOBJ system = SelectObject(dc, first);
  ASSERT_NE(system, nullptr);
  // SelectObject returns the font it displaces. From here first is out of the DC and can be
  // deleted.
  EXPECT_EQ(SelectObject(dc, second), first);
  EXPECT_TRUE(DeleteObject(first));
  // A font still selected is not freed; the system font never is.
  EXPECT_FALSE(DeleteObject(second));
  // Deleting the system font reports success but does nothing, as selecting it again on the next
  // line shows.
  EXPECT_TRUE(DeleteObject(system));
  EXPECT_EQ(SelectObject(dc, system), second);
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_FALSE(DeleteObject(second));
  EXPECT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  // A second release is refused, and so is any measuring through the handle, because the DC is
  // gone.
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_FALSE(GetTextMetricsW(dc, &tm));

  // A DC released with a font in it leaves the font to be freed afterwards.
  dc = GetDC(nullptr);
  HFONT font = CreateFontIndirectW(&request);
  SelectObject(dc, font);
  // Releasing the DC lets go of the font without freeing it. The font still belongs to the test,
  // and deleting it brings the count back to where it began.
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(vq::LiveGdiObjectCount(), live);
}

}  // namespace
