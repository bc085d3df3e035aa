/*
 * Calls the bitmap drawing hooks on a page surface, then decodes the raster blocks found in the
 * spool back into pixels and compares them with the source image. The fixture registers CopyBits
 * and BitBlt as the page's driver hooks, so a call handed to the engine can return through them
 * and leave its output in the same spool. An observer also lists the engine calls, which shows
 * whether a hook sent the image itself or passed it on. Spool and list both grow from call to
 * call, so tests that make several calls clear them in between.
 */
#include "vector/BitmapHooks.h"
#include "vector/VectorSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "ddi/engine.h"
#include "plugin/PluginFixture.h"
#include "plugin/raster/RasterDecoder.h"
#include "plugin/raster/TestSurface.h"
#include "settings/RenderDevmode.h"
#include "spool.h"
#include "unidrv/printoem.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;
using namespace std::string_literals;

// The search resumes one character after the start of a hit, so overlapping hits count too: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A colour vector page at 600 dpi whose engine comes back through the plug-in's own hooks.
class BitmapHooksTest : public PluginTest {
 protected:
  // The colour devmode is in place before the device is enabled; the resolution and the vector
  // flag are then written directly into the enabled device. The object count and the spool
  // clearing come last, so nothing that enabling creates or writes is charged to a test.
  void SetUp() override {
    PluginTest::SetUp();
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    PublishAndEnable();
    devobj()->pPublicDM->dmPrintQuality = 600;
    devobj()->pPublicDM->dmYResolution = 600;
    pdev()->vectorEnabled = 1;
    // Static storage keeps the table alive after SetUp returns, whether or not the registration
    // holds on to the pointer it is given.
    static const DRVFN hooks[] = {
        {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&CopyBits)},
        {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&BitBlt)},
    };
    RegisterDriverHooks(hooks, 2, page());
    SetEngineObserver([this](const std::string& line) { engineCalls_.push_back(line); });
    objectsAtStart_ = LiveEngineObjectCount();
    device_->spool().Clear();
  }
  // The observer captures this fixture, so it is removed before the fixture goes away. The object
  // count is compared before the base class tears down, because the starting count was taken with
  // the device already enabled; surfaces and clips local to a test body are destroyed by then.
  void TearDown() override {
    SetEngineObserver({});
    RegisterDriverHooks(nullptr, 0, nullptr);
    EXPECT_EQ(LiveEngineObjectCount(), objectsAtStart_) << "engine objects left behind";
    PluginTest::TearDown();
  }
  SURFOBJ* page() { return device_->surface(); }

  // Decodes everything in the spool at one depth, which the caller must know beforehand: the depth
  // sent can differ from the source's. A decoding error fails the test but does not stop it, so
  // callers still check the number of blocks before indexing.
  std::vector<RasterBlock> Blocks(std::int32_t bits) {
    std::string error;
    auto blocks = DecodeRaster(Spool(), bits, &error);
    EXPECT_EQ(error, "");
    return blocks;
  }

  // Copies the whole surface to (10, 20) and decodes the one block sent.
  RasterBlock CopyAndDecode(TestSurface& s, XLATEOBJ* xlate, std::int32_t bitsSent) {
    device_->spool().Clear();
    // The target has exactly the size of the bitmap, so no scaling is asked for.
    RECTL target{10, 20, 10 + s.surface.sizlBitmap.cx, 20 + s.surface.sizlBitmap.cy};
    POINTL from{0, 0};
    EXPECT_TRUE(CopyBits(page(), &s.surface, nullptr, xlate, &target, &from));
    const auto blocks = Blocks(bitsSent);
    EXPECT_EQ(blocks.size(), 1u);
    // An empty block stands in when nothing was sent, so the caller's comparisons fail instead of
    // indexing an empty vector.
    return blocks.empty() ? RasterBlock{} : blocks[0];
  }

  std::vector<std::string> engineCalls_;
  size_t objectsAtStart_ = 0;
};

// The pixels the printer should read from a row: palette indices as they are; direct colour as
// red, green, blue of the device colour.
Bytes PrinterRow(const Bytes& row, ULONG format, LONG width, XLATEOBJ* xlate) {
  const std::int32_t bits = BitsOfFormat(format);
  // Indexed rows are expected unchanged even with a translation: the colours belong to the
  // palette, not to the pixel data.
  if (bits < 16) return row;
  Bytes out;
  for (LONG x = 0; x < width; ++x) {
    const std::uint8_t* p = row.data() + x * (bits / 8);
    // Pixels are stored low byte first. The third byte is read only from 24 bits up, so the last
    // 16-bit pixel does not reach past its row.
    ULONG raw = p[0] | (p[1] << 8) | (bits >= 24 ? ULONG{p[2]} << 16 : 0);
    ULONG colour = raw;
    if (xlate != nullptr) {
      // The fourth byte matters only to the translation, which gets the whole 32-bit value;
      // without one, just the low three bytes are output below.
      if (bits == 32) raw |= ULONG{p[3]} << 24;
      colour = XLATEOBJ_iXlate(xlate, raw);
    } else if (bits == 16) {
      // 5-5-5, the low field first, each widened to 8 bits.
      const auto widen = [](ULONG v) { return ((v & 31) << 3) | ((v & 31) >> 2); };
      // Repeating the top bits of a field in the low ones maps 0 to 0 and 31 to 248 | 7 = 255. The
      // pixel 0x001F thus becomes the bytes 255, 0, 0, and bit 15 is ignored.
      colour = widen(raw) | (widen(raw >> 5) << 8) | (widen(raw >> 10) << 16);
    }
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(colour >> (8 * i)));
  }
  return out;
}

// What was drawn is what the printer reads, for every format and row order, with the image's
// own translation and without one (16- and 32-bit pixels are converted to 24 bits either way).
TEST_F(BitmapHooksTest, CopiedImagesDecodeToTheirPixels) {
  // The fixed seed gives the same images in every run, so a failure can be repeated.
  std::mt19937 random(5);
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  for (ULONG format : formats) {
    const std::int32_t bits = BitsOfFormat(format);
    // An odd width leaves partly used bytes: at 1 bit a row takes 5 bytes with 5 pixels in the
    // last, at 4 bits 19 bytes with one pixel in the last.
    const LONG width = 37;
    const auto rowBytes = static_cast<size_t>((width * bits + 7) / 8);
    Rows rows;
    for (int r = 0; r < 9; ++r) {
      Bytes row(rowBytes);
      // At least a third of the bytes are 0xFF on average, so the rows mix repeated values with
      // noise.
      for (auto& b : row) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
      // Rows are compared as whole bytes, so the unused bits at the end must be zero. For 37
      // one-bit pixels 37 % 8 is 5, and 0xFF << 3 cut to a byte is 0xF8, which keeps the five
      // leading pixels.
      if ((width * bits) % 8 != 0)
        row.back() &= static_cast<std::uint8_t>(0xFF << (8 - (width * bits) % 8));
      rows.push_back(row);
    }
    for (bool bottomUp : {false, true}) {
      for (bool translated : {false, true}) {
        TestSurface s(format, width, rows, bottomUp);
        // All 256 table entries are the same colour, so an indexed image whose pixels were
        // replaced by their colours would lose its pattern and fail.
        Xlate xlate = translated ? MakeXlate(format, std::vector<ULONG>(256, 0x123456)) : Xlate();
        const std::int32_t sent = bits < 16 ? bits : 24;
        const RasterBlock block = CopyAndDecode(s, xlate, sent);
        const std::string name = std::to_string(bits) + (bottomUp ? " bits bottom-up" : " bits") +
                                 (translated ? " translated" : "");
        EXPECT_EQ(block.width, width) << name;
        EXPECT_EQ(block.height, 9) << name;
        EXPECT_EQ(block.startMode, 3) << name;
        Rows expected;
        for (const Bytes& row : rows) expected.push_back(PrinterRow(row, format, width, xlate));
        EXPECT_EQ(block.rows, expected) << name;
      }
    }
  }
}

// Under a clip the image goes out block by block through the raster sender; the printer must
// read the same pixels as without one, direct colour as 24 bits whatever the source depth.
TEST_F(BitmapHooksTest, ClippedImagesDecodeToTheirPixels) {
  std::mt19937 random(7);
  // Thirteen one-bit pixels need two bytes, the second with three unused bits, so this width also
  // covers a row that ends inside a byte.
  const LONG width = 13, height = 6;
  const RECTL target{10, 20, 10 + width, 20 + height};
  const ULONG formats[] = {BMF_1BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  for (ULONG format : formats) {
    const std::int32_t bits = BitsOfFormat(format);
    Rows rows;
    for (int r = 0; r < height; ++r) {
      Bytes row(static_cast<size_t>((width * bits + 7) / 8));
      for (auto& b : row) b = static_cast<std::uint8_t>(random());
      if ((width * bits) % 8 != 0)
        row.back() &= static_cast<std::uint8_t>(0xFF << (8 - (width * bits) % 8));
      rows.push_back(row);
    }
    // The parts serve both as the clip and as the expected blocks: each rectangle must yield one
    // block, in the same order.
    struct Case {
      const char* name;
      std::vector<RECTL> parts;  // in the order the clip is enumerated
    };
    // The second part starts at a whole byte of the 1-bit rows.
    const Case cases[] = {
        {"rectangle", {target}},
        {"two rectangles", {RECTL{10, 20, 23, 23}, RECTL{10, 23, 18, 26}}},
    };
    for (bool translated : {false, true}) {
      Xlate xlate = translated ? MakeXlate(format, std::vector<ULONG>(256, 0x123456)) : Xlate();
      Rows expected;
      for (const Bytes& row : rows) expected.push_back(PrinterRow(row, format, width, xlate));
      const std::int32_t sent = bits < 16 ? bits : 24;
      for (const Case& c : cases) {
        const std::string name =
            std::to_string(bits) + " bits, " + c.name + (translated ? ", translated" : "");
        device_->spool().Clear();
        TestSurface s(format, width, rows);
        Clip clip = c.parts.size() == 1 ? MakeRectClip(c.parts[0]) : MakeRegionClip(c.parts);
        RECTL dest = target;
        POINTL from{0, 0};
        EXPECT_TRUE(CopyBits(page(), &s.surface, clip, xlate, &dest, &from)) << name;
        const auto blocks = Blocks(sent);
        // A fatal check, because the loop below uses the block number to index the parts.
        ASSERT_EQ(blocks.size(), c.parts.size()) << name;
        for (size_t k = 0; k < blocks.size(); ++k) {
          const RECTL& part = c.parts[k];
          Rows want;
          for (LONG y = part.top; y < part.bottom; ++y) {
            const Bytes& row = expected[static_cast<size_t>(y - target.top)];
            // The start rounds down and the end rounds up to whole bytes, so a part has to begin
            // on a byte boundary. The second part is 8 pixels wide: bytes 0 to 1 at 1 bit, 0 to 24
            // at 24 bits. The full width of 13 one-bit pixels ends at (13 + 7) / 8 = 2.
            const size_t first = static_cast<size_t>((part.left - target.left) * sent / 8);
            const size_t last = std::min(
                row.size(), static_cast<size_t>(((part.right - target.left) * sent + 7) / 8));
            want.emplace_back(row.begin() + static_cast<std::ptrdiff_t>(first),
                              row.begin() + static_cast<std::ptrdiff_t>(last));
          }
          // The width is checked on its own because the row bytes cannot tell 13 one-bit pixels
          // from 16.
          EXPECT_EQ(blocks[k].width, part.right - part.left) << name << " part " << k;
          EXPECT_EQ(blocks[k].rows, want) << name << " part " << k;
        }
      }
    }
  }
}

TEST_F(BitmapHooksTest, OneBitCopySelectsItsPaletteAndScaledRaster) {
  TestSurface s(BMF_1BPP, 8, {{0xA5}, {0x5A}});
  // The returned block is not needed; the helper has already checked that exactly one was sent,
  // and it leaves the spool filled for the searches below.
  CopyAndDecode(s, nullptr, 1);
  const std::string out = Spool();
  EXPECT_NE(out.find("\x1b&p9S"), std::string::npos);
  EXPECT_EQ(Count(out, "\x1b*r3A"), 1u);
  // Without a translation a 1-bit image is white on the foreground colour.
  EXPECT_NE(out.find("\x1b*v255a255b255c0I"), std::string::npos);
}

// A 400 x 400 image stretched: an exact reduction drops rows and pixels before sending, and the
// declared size always matches the rows sent.
TEST_F(BitmapHooksTest, StretchedImagesDropWholeRowsAndPixels) {
  Rows rows;
  for (int r = 0; r < 400; ++r) {
    Bytes row(1200);
    for (int x = 0; x < 400; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x), row[3 * x + 1] = static_cast<std::uint8_t>(r);
      // With the low bytes of x and r in the first two bytes and their ninth bits here, each pixel
      // of the image is unique. Pixel x = 300, r = 399 is 44, 143, 3, so a row or pixel taken from
      // the wrong place shows up.
      row[3 * x + 2] = static_cast<std::uint8_t>(x >> 8 | r >> 8 << 1);
    }
    rows.push_back(row);
  }
  TestSurface s(BMF_24BPP, 400, rows);
  struct Case {
    // The destination is a square with this edge; `declared` is the width and height the block
    // must state, and `step` the distance between the source rows and pixels that are kept.
    LONG size;
    std::int32_t declared;
    std::int32_t step;
  };
  // 400 / 200 = 2 and 400 / 100 = 4 divide evenly, so only every second or fourth row and pixel is
  // sent. 300 does not divide 400, so the image goes out whole, still declared as 400 x 400.
  for (const Case c : {Case{200, 200, 2}, Case{100, 100, 4}, Case{300, 400, 1}}) {
    device_->spool().Clear();
    RECTL dest{0, 0, c.size, c.size}, src{0, 0, 400, 400};
    EXPECT_TRUE(StretchBlt(page(), &s.surface, nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                           &src, nullptr, COLORONCOLOR));
    const auto blocks = Blocks(24);
    ASSERT_EQ(blocks.size(), 1u) << c.size;
    EXPECT_EQ(blocks[0].width, c.declared) << c.size;
    EXPECT_EQ(blocks[0].height, c.declared) << c.size;
    ASSERT_EQ(blocks[0].rows.size(), static_cast<size_t>(c.declared)) << c.size;
    // A sample of rows is compared: 0, 37 and 74 for the 100-row block.
    for (std::int32_t r = 0; r < c.declared; r += 37) {
      Bytes expected;
      for (std::int32_t x = 0; x < c.declared; ++x) {
        // With step 2, pixel 1 of sent row 37 comes from source row 74, bytes 6 to 8.
        const auto* p = &rows[r * c.step][3 * x * c.step];
        expected.insert(expected.end(), p, p + 3);
      }
      EXPECT_EQ(blocks[0].rows[r], expected) << c.size << " row " << r;
    }
  }
}

// An indexed image halved in width keeps every second pixel, not the left half of each row.
TEST_F(BitmapHooksTest, IndexedImagesAreReducedPixelByPixel) {
  TestSurface s(BMF_8BPP, 8, {{0, 1, 2, 3, 4, 5, 6, 7}, {10, 11, 12, 13, 14, 15, 16, 17}});
  // Only the width is halved, 8 to 4, while the height stays 2, so the two directions must be
  // reduced independently.
  RECTL dest{0, 0, 4, 2}, src{0, 0, 8, 2};
  EXPECT_TRUE(StretchBlt(page(), &s.surface, nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                         &src, nullptr, COLORONCOLOR));
  const auto blocks = Blocks(8);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].width, 4);
  EXPECT_EQ(blocks[0].height, 2);
  EXPECT_EQ(blocks[0].rows, (Rows{{0, 2, 4, 6}, {10, 12, 14, 16}}));
}

// A source that reaches past the bitmap is limited to it; nothing beyond its memory is read.
TEST_F(BitmapHooksTest, SourceBeyondTheBitmapIsLimitedToIt) {
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  struct Case {
    const char* name;
    POINTL from;
    std::int32_t width, height;
    Rows rows;
  };
  // The target asks for 4 x 2 pixels each time. From (2, 1) only 4 - 2 = 2 columns and 2 - 1 = 1
  // row exist. From (-1, -1) the request covers columns -1 to 2 and rows -1 to 0, of which columns
  // 0 to 2 of row 0 exist.
  const Case cases[] = {
      {"past the right and bottom", {2, 1}, 2, 1, {{7, 8}}},
      {"before the left and top", {-1, -1}, 3, 1, {{1, 2, 3}}},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    RECTL target{0, 0, 4, 2};
    POINTL from = c.from;
    EXPECT_TRUE(CopyBits(page(), &s.surface, nullptr, nullptr, &target, &from)) << c.name;
    const auto blocks = Blocks(8);
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    EXPECT_EQ(blocks[0].width, c.width) << c.name;
    EXPECT_EQ(blocks[0].height, c.height) << c.name;
    EXPECT_EQ(blocks[0].rows, c.rows) << c.name;
  }
  // A source wholly outside the bitmap still counts as success; it just sends no block.
  device_->spool().Clear();
  RECTL target{0, 0, 4, 2};
  POINTL away{10, 10};
  EXPECT_TRUE(CopyBits(page(), &s.surface, nullptr, nullptr, &target, &away));
  EXPECT_TRUE(Blocks(8).empty());
}

// A rectangle clip keeps the part of the image inside it, in its own size.
TEST_F(BitmapHooksTest, CopyUnderARectangleClipSendsTheClippedPartUnscaled) {
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  // The clip meets the target in (11, 21) to (14, 23), 3 x 2 pixels. That lies one column and one
  // row into the image, hence the rows starting at 6 and 10.
  Clip clip = MakeRectClip(RECTL{11, 21, 20, 30});
  RECTL target{10, 20, 14, 23};
  POINTL from{0, 0};
  EXPECT_TRUE(CopyBits(page(), &s.surface, clip, nullptr, &target, &from));
  const auto blocks = Blocks(8);
  ASSERT_EQ(blocks.size(), 1u);
  // The clipped part goes out with start mode 1, whereas the unclipped copies above use 3, the PCL
  // mode that scales the raster.
  EXPECT_EQ(blocks[0].startMode, 1);
  EXPECT_EQ(blocks[0].rows, (Rows{{6, 7, 8}, {10, 11, 12}}));
}

TEST_F(BitmapHooksTest, ComplexClipSendsABlockPerRectangle) {
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // The rectangles touch only at a corner: the first covers pixels 0 and 1 of the upper row, the
  // second pixels 2 and 3 of the lower one. The blocks must come in that order and carry nothing
  // from the uncovered corners.
  Clip clip = MakeRegionClip({RECTL{0, 0, 2, 1}, RECTL{2, 1, 4, 2}});
  RECTL target{0, 0, 4, 2};
  POINTL from{0, 0};
  EXPECT_TRUE(CopyBits(page(), &s.surface, clip, nullptr, &target, &from));
  const auto blocks = Blocks(8);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].rows, (Rows{{1, 2}}));
  EXPECT_EQ(blocks[1].rows, (Rows{{7, 8}}));
}

// A mask, a transparent colour and a rotation go to the engine, which comes back through the
// plug-in's own hooks with the pixels kept as a clip region.
TEST_F(BitmapHooksTest, MasksTransparencyAndRotationGoToTheEngine) {
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // 0xC0 sets the mask for pixels 0 and 1 of the first row, 0x30 for pixels 2 and 3 of the second.
  TestSurface mask(BMF_1BPP, 4, {{0xC0}, {0x30}});
  RECTL target{0, 0, 4, 2};
  POINTL from{0, 0}, maskFrom{0, 0};
  // In 0xAACC the low byte copies the source where the mask is set and the high byte keeps the
  // destination where it is clear, so only the masked pixels may be sent.
  EXPECT_TRUE(BitBlt(page(), &s.surface, &mask.surface, nullptr, nullptr, &target, &from, &maskFrom,
                     nullptr, nullptr, 0xAACC));
  EXPECT_EQ(engineCalls_, (std::vector<std::string>{"engine EngBitBlt"}));
  auto blocks = Blocks(8);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].rows, (Rows{{1, 2}}));
  EXPECT_EQ(blocks[1].rows, (Rows{{7, 8}}));

  engineCalls_.clear();
  device_->spool().Clear();
  RECTL src{0, 0, 4, 2};
  // Index 1 is the transparent colour and occurs only in the first pixel, so the rest of that row
  // is a run of three.
  EXPECT_TRUE(TransparentBlt(page(), &s.surface, nullptr, nullptr, &target, &src, 1, 0));
  EXPECT_EQ(engineCalls_, (std::vector<std::string>{"engine EngTransparentBlt"}));
  blocks = Blocks(24);
  ASSERT_FALSE(blocks.empty());
  // Pixel 0 of the first row (index 1) is left out: the first block starts at the second.
  EXPECT_EQ(blocks[0].width, 3);

  engineCalls_.clear();
  // The corners are fixed-point numbers with four fraction bits, so 4 * 16 means 4 pixels. They
  // describe an upright 4 x 2 image: even a PlgBlt that turns nothing goes to the engine.
  POINTFIX corners[3] = {{0, 0}, {4 * 16, 0}, {0, 2 * 16}};
  EXPECT_TRUE(PlgBlt(page(), &s.surface, nullptr, nullptr, nullptr, nullptr, nullptr, corners, &src,
                     nullptr, COLORONCOLOR));
  EXPECT_EQ(engineCalls_, (std::vector<std::string>{"engine EngPlgBlt"}));
}

TEST_F(BitmapHooksTest, BrushOnlyBlitFillsARectangle) {
  // As at the start of a document: the setup gives the fill pens their range.
  RequestDocumentVectorSetup(devobj());
  // Red is the low byte of a Windows colour value, hence 255,0,0 in the pen colour checked below.
  Brush red = MakeSolidBrush(0x0000FF);
  RECTL target{10, 20, 110, 70};
  EXPECT_TRUE(BitBlt(page(), nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, red,
                     nullptr, 0xF0F0));
  const std::string out = Spool();
  // 240 is 0xF0, the byte repeated in the 0xF0F0 passed in. The rectangle is then expected as its
  // corner and size: 110 - 10 = 100 wide and 70 - 20 = 50 high.
  EXPECT_NE(out.find("240"), std::string::npos);
  EXPECT_NE(out.find("PC7,255,0,0;"), std::string::npos);
  EXPECT_NE(out.find("SP7;"), std::string::npos);
  EXPECT_NE(out.find("PU10,20;RR100,50ER"), std::string::npos);
}

TEST_F(BitmapHooksTest, StretchBltRopChoosesByClipAndRop) {
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  RECTL dest{0, 0, 8, 4}, src{0, 0, 4, 2};
  // The clip is narrower than the 8 x 4 destination, so the image really is cut.
  Clip rect = MakeRectClip(RECTL{0, 0, 6, 4});
  struct Case {
    const char* name;
    CLIPOBJ* clip;
    DWORD rop;
    size_t blocks;
    std::vector<std::string> engine;
  };
  Clip complex = MakeRegionClip({RECTL{0, 0, 2, 2}, RECTL{3, 2, 6, 4}});
  // The table holds plain CLIPOBJ pointers, so both clips are locals declared ahead of it. An
  // empty `engine` list means the hook must send the image itself; only then is `blocks` checked.
  const Case cases[] = {
      {"source copy under a rectangle: masked twice", rect, 0xCCCC, 2, {}},
      {"another ROP under a rectangle: one block", rect, 0x6666, 1, {}},
      {"complex clip: the engine", complex, 0xCCCC, 0, {"engine EngStretchBltROP"}},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    engineCalls_.clear();
    EXPECT_TRUE(StretchBltROP(page(), &s.surface, nullptr, c.clip, nullptr, nullptr, nullptr, &dest,
                              &src, nullptr, COLORONCOLOR, nullptr, c.rop))
        << c.name;
    if (c.engine.empty()) {
      // Blocks are counted by the sequence that ends each raster, without decoding their contents.
      EXPECT_EQ(Count(Spool(), "\x1b*rC"), c.blocks) << c.name;
      EXPECT_TRUE(engineCalls_.empty()) << c.name;
    } else {
      ASSERT_FALSE(engineCalls_.empty()) << c.name;
      // Only the first engine call is compared, as the engine may go on to make calls of its own.
      EXPECT_EQ(engineCalls_[0], c.engine[0]) << c.name;
    }
  }
}

// What StretchBlt leaves to the engine: uneven or partial shrinking of a monochrome N-up page
// under a rectangle clip, and under a complex clip the engine-only flag, a destination left
// of the page and a source larger than the clip both ways. Everything else it sends itself:
// one block under a rectangle, two exclusive-or blocks around the mask fill under a region.
TEST_F(BitmapHooksTest, StretchBltLeavesToTheEngineWhatThePrinterCannotScale) {
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  struct Case {
    const char* name;
    // `nup` is written unchanged to the pages-per-sheet index. The same uneven 8 x 6 destination
    // goes to the engine at 4 but is sent directly at 3.
    std::int32_t grayscale, nup, renderFlags;
    RECTL dest;
    Clip clip;
    bool engine;
    size_t blocks;
  };
  // Twice the 4 x 2 source in both directions; the uneven destinations are 8 x 6, a factor of 2
  // across and 3 down.
  const RECTL even{0, 0, 8, 4};
  const auto region = [] { return MakeRegionClip({RECTL{0, 0, 2, 2}, RECTL{3, 2, 6, 4}}); };
  // The destination {-2, 0, 6, 4} is as large as `even`, so only its position makes the
  // difference. The last region spans 3 x 1, smaller than the 4 x 2 source in both directions,
  // while region() spans 6 x 4 and passes that check.
  Case cases[] = {
      {"monochrome 2-up, even", 1, 2, 0, even, MakeRectClip(even), false, 1},
      {"monochrome 4-up, uneven", 1, 4, 0, {0, 0, 8, 6}, MakeRectClip({0, 0, 8, 6}), true, 0},
      {"monochrome 2-up, left of the page", 1, 2, 0, {-2, 0, 6, 4}, MakeRectClip(even), true, 0},
      {"monochrome 2-up, cut by the clip", 1, 2, 0, even, MakeRectClip({0, 0, 6, 4}), true, 0},
      {"colour 2-up, uneven", 0, 2, 0, {0, 0, 8, 6}, MakeRectClip({0, 0, 8, 6}), false, 1},
      {"monochrome 3-up, uneven", 1, 3, 0, {0, 0, 8, 6}, MakeRectClip({0, 0, 8, 6}), false, 1},
      {"region", 0, 0, 0, even, region(), false, 2},
      {"region, engine only", 0, 0, 0x8000, even, region(), true, 0},
      {"region, left of the page", 0, 0, 0, {-2, 0, 6, 4}, region(), true, 0},
      {"region smaller than the source both ways", 0, 0, 0, even,
       MakeRegionClip({RECTL{0, 0, 1, 1}, RECTL{2, 0, 3, 1}}), true, 0},
  };
  for (Case& c : cases) {
    // Each case writes all three settings, so none carries over from the case before.
    SetDevmodeInt32<devmode::kGrayscale>(device_->privateDevmode().data(), c.grayscale);
    SetDevmodeInt32<devmode::kPagesPerSheetIndex>(device_->privateDevmode().data(), c.nup);
    SetDevmodeInt32<devmode::kRenderFlags>(device_->privateDevmode().data(), c.renderFlags);
    device_->spool().Clear();
    engineCalls_.clear();
    RECTL src{0, 0, 4, 2};
    EXPECT_TRUE(StretchBlt(page(), &s.surface, nullptr, c.clip, nullptr, nullptr, nullptr, &c.dest,
                           &src, nullptr, COLORONCOLOR))
        << c.name;
    EXPECT_EQ(!engineCalls_.empty() && engineCalls_[0] == "engine EngStretchBlt", c.engine)
        << c.name;
    if (!c.engine) {
      EXPECT_EQ(Count(Spool(), "\x1b*rC"), c.blocks) << c.name;
    }
  }
}

TEST_F(BitmapHooksTest, OffAVectorPageEveryCallGoesToTheHost) {
  // Only the flag in the device is cleared; the devmode still says colour, so the flag alone must
  // be enough to keep the hook from sending raster or calling the engine.
  pdev()->vectorEnabled = 0;
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}});
  RECTL target{0, 0, 4, 1};
  POINTL from{0, 0};
  CopyBits(page(), &s.surface, nullptr, nullptr, &target, &from);
  EXPECT_TRUE(Blocks(8).empty());
  EXPECT_TRUE(engineCalls_.empty());
}

TEST_F(BitmapHooksTest, MissingSurfacesAreRefused) {
  RECTL target{0, 0, 4, 1};
  // The error is reset before each call, so the value read afterwards comes from that call.
  SetLastError(0);
  EXPECT_FALSE(BitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr,
                      nullptr, nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  POINTL from{0, 0};
  RECTL src{0, 0, 4, 1};
  TestSurface s(BMF_8BPP, 4, {{1, 2, 3, 4}});
  struct Case {
    const char* name;
    // Wrapping the calls as functions without arguments lets hooks with different parameters share
    // one table. The lambdas refer to locals of this test and are run within it.
    std::function<BOOL()> call;
  };
  const Case cases[] = {
      {"CopyBits without a source",
       [&] { return CopyBits(page(), nullptr, nullptr, nullptr, &target, &from); }},
      {"StretchBlt without a source",
       [&] {
         return StretchBlt(page(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &target,
                           &src, nullptr, COLORONCOLOR);
       }},
      {"StretchBltROP without a source",
       [&] {
         return StretchBltROP(page(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &target,
                              &src, nullptr, COLORONCOLOR, nullptr, 0xCCCC);
       }},
      {"StretchBltROP without a source rectangle",
       [&] {
         return StretchBltROP(page(), &s.surface, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &target, nullptr, nullptr, COLORONCOLOR, nullptr, 0xCCCC);
       }},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.name;
    // A refused call must also leave the job untouched, not only report failure.
    EXPECT_EQ(Spool(), "") << c.name;
  }
}

}  // namespace
}  // namespace vq::test
