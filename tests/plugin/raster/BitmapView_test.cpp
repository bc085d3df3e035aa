/*
 * Covers the path from an engine surface to single pixels. BitmapViewFromSurface checks a SURFOBJ
 * and describes it as a BitmapView, and a BitmapCursor laid over that view, or over a rectangle of
 * it, reads and writes pixels once a row has been selected. Rows and columns count from the
 * rectangle's top left corner in page order, whichever way the memory runs. The last two tests
 * cover colour translation, where ClassifyTranslation picks the flag that TranslatePixel later
 * acts on.
 */
#include "raster/BitmapView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddi/builders.h"
#include "ddi/engine.h"
#include "plugin/raster/TestSurface.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns all four bytes whatever the depth, so comparisons also cover the bytes a narrow pixel
// leaves unused.
Bytes PixelBytes(const PixelValue& pixel) { return Bytes(pixel.bytes, pixel.bytes + 4); }

TEST(BitmapViewTest, FormatsOfTheSurface) {
  struct Case {
    ULONG format;
    std::int32_t bits;
    bool indexed;
  };
  // Formats 7 and 8 are both treated as 8 bits per pixel, but only 8 counts as indexed.
  const Case cases[] = {
      {BMF_1BPP, 1, true},    {BMF_4BPP, 4, true},    {BMF_8BPP, 8, true}, {BMF_16BPP, 16, false},
      {BMF_24BPP, 24, false}, {BMF_32BPP, 32, false}, {7, 8, false},       {8, 8, true}};
  for (const Case& c : cases) {
    TestSurface s(c.format, 5, {Bytes(20, 0), Bytes(20, 0)});
    BitmapView view{};
    ASSERT_TRUE(BitmapViewFromSurface(&s.surface, true, &view)) << c.format;
    EXPECT_EQ(view.bitsPerPixel, c.bits) << c.format;
    EXPECT_EQ(view.indexed != 0, c.indexed) << c.format;
    EXPECT_EQ(view.trimEdge, 1);
    EXPECT_EQ(view.width, 5);
    EXPECT_EQ(view.height, 2);
    // Rows are rounded up to whole bytes and then to a multiple of four. Five 24-bit pixels take
    // 15 bytes, so a row takes 16 and the two rows 32.
    EXPECT_EQ(view.size, 2 * (((5 * c.bits + 7) / 8 + 3) / 4 * 4)) << c.format;
  }
  for (ULONG format : {0u, 9u}) {
    TestSurface s(BMF_8BPP, 4, {Bytes(4, 0)});
    // The format is overwritten after a valid 8-bit surface has been built, so the refusal can
    // only be due to the format number.
    s.surface.iBitmapFormat = format;
    BitmapView view{};
    EXPECT_FALSE(BitmapViewFromSurface(&s.surface, false, &view)) << format;
  }
}

// A surface whose fields promise more memory than it has is refused, never read.
TEST(BitmapViewTest, SurfaceThatDoesNotHoldTogetherIsRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The second
    // argument is the start of the surface's memory, for those that move the first scan line.
    void (*lie)(SURFOBJ&, std::uint8_t* memory);
    bool bottomUp;
  };
  // The sound surface has 36 bytes. Four rows would need 48, and five pixels would need 15 of a
  // 12-byte row. Starting at m + 12 pushes the third row past the end. A bottom-up image must
  // start at its last row, m + 24, and step backwards; starting it at m or turning its step round
  // leaves the memory on one side or the other.
  const Case cases[] = {
      {"memory smaller than the rows", [](SURFOBJ& s, std::uint8_t*) { s.cjBits -= 1; }, false},
      {"taller than the memory", [](SURFOBJ& s, std::uint8_t*) { s.sizlBitmap.cy += 1; }, false},
      {"wider than a row", [](SURFOBJ& s, std::uint8_t*) { s.sizlBitmap.cx = 5; }, false},
      {"rows overlap", [](SURFOBJ& s, std::uint8_t*) { s.lDelta = 4; }, false},
      {"scan line before the memory", [](SURFOBJ& s, std::uint8_t* m) { s.pvScan0 = m - 12; },
       false},
      {"scan line past the memory", [](SURFOBJ& s, std::uint8_t* m) { s.pvScan0 = m + 12; }, false},
      {"bottom-up from the first line", [](SURFOBJ& s, std::uint8_t* m) { s.pvScan0 = m; }, true},
      {"bottom-up stepping forwards", [](SURFOBJ& s, std::uint8_t*) { s.lDelta = -s.lDelta; },
       true},
      {"no memory", [](SURFOBJ& s, std::uint8_t*) { s.pvBits = nullptr; }, false},
      {"negative size", [](SURFOBJ& s, std::uint8_t*) { s.sizlBitmap.cx = -4; }, false},
  };
  for (const Case& c : cases) {
    // Three rows of four 24-bit pixels: 12 bytes each.
    TestSurface s(BMF_24BPP, 4, {Bytes(12, 1), Bytes(12, 2), Bytes(12, 3)}, c.bottomUp);
    BitmapView view{};
    // The untouched surface has to be accepted first, which ties the refusal below to the one
    // field that was changed.
    ASSERT_TRUE(BitmapViewFromSurface(&s.surface, false, &view)) << c.name;
    c.lie(s.surface, s.memory.data());
    EXPECT_FALSE(BitmapViewFromSurface(&s.surface, false, &view)) << c.name;
  }
}

// Each format's pixels of a two-row image, top-down and bottom-up, read back in page order.
TEST(BitmapViewTest, CursorReadsEveryFormat) {
  struct Case {
    ULONG format;
    LONG width;
    std::vector<Bytes> rows;
    std::int32_t row, column;
    Bytes expected;
  };
  // The leftmost pixel sits in the highest bits of a byte. At 1 bit, column 11 is bit 3 from the
  // left of the second byte, and 0x10 has exactly that bit set, while column 10 next to it reads
  // 0. At 4 bits, 0xAB gives A for column 0 and B for column 1.
  const Case cases[] = {
      {BMF_1BPP, 12, {{0x80, 0x10}, {0x01, 0x00}}, 0, 0, {1, 0, 0, 0}},
      {BMF_1BPP, 12, {{0x80, 0x10}, {0x01, 0x00}}, 0, 11, {1, 0, 0, 0}},
      {BMF_1BPP, 12, {{0x80, 0x10}, {0x01, 0x00}}, 0, 10, {0, 0, 0, 0}},
      {BMF_1BPP, 12, {{0x80, 0x10}, {0x01, 0x00}}, 1, 7, {1, 0, 0, 0}},
      {BMF_4BPP, 3, {{0xAB, 0xC0}, {0x12, 0x30}}, 0, 0, {0x0A, 0, 0, 0}},
      {BMF_4BPP, 3, {{0xAB, 0xC0}, {0x12, 0x30}}, 0, 1, {0x0B, 0, 0, 0}},
      {BMF_4BPP, 3, {{0xAB, 0xC0}, {0x12, 0x30}}, 1, 2, {0x03, 0, 0, 0}},
      {BMF_8BPP, 3, {{1, 2, 3}, {4, 5, 6}}, 1, 2, {6, 0, 0, 0}},
      {BMF_16BPP, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 1, 1, {7, 8, 0, 0}},
      {BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 0, 1, {4, 5, 6, 0}},
      {BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 1, 0, {7, 8, 9, 0}},
      {BMF_32BPP,
       2,
       {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}},
       1,
       1,
       {13, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    for (bool bottomUp : {false, true}) {
      // The same rows are stored in both directions and must give the same pixel, so the cursor
      // has to follow the sign of the row step.
      TestSurface s(c.format, c.width, c.rows, bottomUp);
      const BitmapView view = s.View();
      // A null rectangle selects the whole bitmap, and kTranslationNone makes the cursor return
      // the stored bytes as they are.
      BitmapCursor cursor(view, nullptr, kTranslationNone);
      cursor.SelectRow(c.row);
      const PixelValue pixel = cursor.ReadPixel(c.column);
      EXPECT_EQ(pixel.bitsPerPixel, BitsOfFormat(c.format));
      EXPECT_EQ(PixelBytes(pixel), c.expected)
          << "format " << c.format << " row " << c.row << " column " << c.column
          << (bottomUp ? " bottom-up" : " top-down");
    }
  }
}

// Reads outside the bitmap, on any side, yield zero; writes there change nothing.
TEST(BitmapViewTest, CursorStaysInsideTheBitmap) {
  struct Case {
    const char* name;
    RECTL rect;
    std::int32_t row, column;
  };
  // The rectangle's corner is added to the row and column. With left at -1, column 0 lands on x =
  // -1, and with top at 1, row 1 lands on y = 2, just below a bitmap two rows high.
  const Case cases[] = {
      {"right of the bitmap", {0, 0, 4, 2}, 0, 2},
      {"left of the bitmap", {-1, 0, 1, 2}, 0, 0},
      {"below the bitmap", {0, 1, 2, 3}, 1, 0},
      {"above the bitmap", {0, -1, 2, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    for (bool bottomUp : {false, true}) {
      // Every pixel is 7, so a zero can only mean that the read was refused.
      TestSurface s(BMF_8BPP, 2, {{7, 7}, {7, 7}}, bottomUp);
      // Keeps a copy of all the memory, so a stray write into a neighbouring pixel or row shows up
      // as well.
      const Bytes before = s.memory;
      const BitmapView view = s.View();
      BitmapCursor cursor(view, &c.rect, kTranslationNone);
      cursor.SelectRow(c.row);
      EXPECT_EQ(PixelBytes(cursor.ReadPixel(c.column)), (Bytes{0, 0, 0, 0})) << c.name;
      cursor.WritePixel(c.column, PixelValue{8, {9, 0, 0, 0}});
      EXPECT_EQ(s.memory, before) << c.name;
    }
  }
}

TEST(BitmapViewTest, CursorWritesByItsOwnDepth) {
  struct Case {
    const char* name;
    ULONG format;
    LONG width;
    Bytes start;
    std::int32_t column;
    PixelValue pixel;
    Bytes expected;
  };
  // A nonzero background makes changes to the neighbouring bytes visible.
  const Bytes f0 = {0xF0, 0xF0, 0xF0, 0xF0};
  // The low bits of the pixel are used, so 0x1C writes the nibble C and leaves the other half of
  // the byte alone. Clearing column 1 of 0xF0 gives 0xB0. A pixel deeper than the bitmap is
  // converted in two cases, 24 bits to 8 as gray and 32 bits to 24 by dropping the fourth byte.
  // The other mismatches leave the memory as it was.
  const Case cases[] = {
      {"1 bit set", BMF_1BPP, 9, {0xF0, 0, 0, 0}, 8, {1, {1}}, {0xF0, 0x80, 0, 0}},
      {"1 bit cleared", BMF_1BPP, 9, {0xF0, 0, 0, 0}, 1, {1, {0}}, {0xB0, 0, 0, 0}},
      {"4 bits high nibble", BMF_4BPP, 3, {0x33, 0x30, 0, 0}, 0, {4, {0x1C}}, {0xC3, 0x30, 0, 0}},
      {"4 bits low nibble", BMF_4BPP, 3, {0x33, 0x30, 0, 0}, 1, {4, {0x1C}}, {0x3C, 0x30, 0, 0}},
      {"8 bits", BMF_8BPP, 3, f0, 2, {8, {0x55}}, {0xF0, 0xF0, 0x55, 0xF0}},
      {"16 bits", BMF_16BPP, 2, f0, 1, {16, {1, 2}}, {0xF0, 0xF0, 1, 2}},
      {"24 bits", BMF_24BPP, 1, f0, 0, {24, {1, 2, 3}}, {1, 2, 3, 0xF0}},
      {"32 bits", BMF_32BPP, 1, f0, 0, {32, {1, 2, 3, 4}}, {1, 2, 3, 4}},
      // (200 * 59 + 100 * 30 + 50 * 11) / 100
      {"24 bits into 8 as gray", BMF_8BPP, 3, f0, 0, {24, {100, 200, 50}}, {153, 0xF0, 0xF0, 0xF0}},
      {"32 bits into 24", BMF_24BPP, 1, f0, 0, {32, {1, 2, 3, 4}}, {1, 2, 3, 0xF0}},
      {"8 bits into 24: unchanged", BMF_24BPP, 1, f0, 0, {8, {9}}, f0},
      {"24 bits into 32: unchanged", BMF_32BPP, 1, f0, 0, {24, {9, 9, 9}}, f0},
      {"16 bits into 8: unchanged", BMF_8BPP, 3, f0, 0, {16, {9, 9}}, f0},
  };
  for (const Case& c : cases) {
    TestSurface s(c.format, c.width, {c.start});
    const BitmapView view = s.View();
    BitmapCursor cursor(view, nullptr, kTranslationNone);
    cursor.SelectRow(0);
    cursor.WritePixel(c.column, c.pixel);
    EXPECT_EQ(s.memory, c.expected) << c.name;
  }
}

TEST(BitmapViewTest, TrimmedCursorLosesItsLastColumnAndRow) {
  // The rows are 12 bytes long although 20 pixels of 4 bits fill just 10. RowByteCount gives 10
  // for the whole bitmap, so it counts pixel bytes and not the distance between rows.
  TestSurface s(BMF_4BPP, 20, std::vector<Bytes>(20, Bytes(12, 0)));
  const RECTL rect{2, 3, 12, 13};
  for (bool trim : {false, true}) {
    const BitmapView view = s.View(trim);
    BitmapCursor cursor(view, &rect, kTranslationNone);
    EXPECT_EQ(cursor.Width(), trim ? 9 : 10);
    EXPECT_EQ(cursor.Height(), trim ? 9 : 10);
    EXPECT_EQ(cursor.RowByteCount(), 5);  // 4.5 and 5 bytes
  }
  const BitmapView view = s.View();
  BitmapCursor whole(view, nullptr, kTranslationNone);
  EXPECT_EQ(whole.Width(), 20);
  EXPECT_EQ(whole.RowByteCount(), 10);
}

TEST(BitmapViewTest, ClassifyTranslation) {
  // The engine's own translations: a 24-bit DIB to the RGB device, the trivial one, and a
  // table that maps everything to black.
  Xlate swapObject = MakeXlate(BMF_24BPP, {});
  Xlate identityObject = MakeIdentityXlate();
  Xlate lookupObject = MakeXlate(BMF_8BPP, std::vector<ULONG>(256, 0));
  XLATEOBJ* swap = swapObject.get();
  XLATEOBJ* identity = identityObject.get();
  XLATEOBJ* lookup = lookupObject.get();
  struct Case {
    const char* name;
    XLATEOBJ* xlate;
    std::int32_t bits;
    TranslationFlags expected;
  };
  // The depth is considered before the kind of translation. An 8-bit pixel needs none even with
  // the swapping object, and a 16-bit one is marked as needed even with the identity. At 24 and 32
  // bits, the swap and the identity get flags of their own, which spare a call to the object for
  // each pixel.
  const Case cases[] = {
      {"no object", nullptr, 24, kTranslationNone},
      {"palette indices", swap, 8, kTranslationNone},
      {"16 bits", identity, 16, kTranslationNeeded},
      {"red and blue swapped", swap, 24, kTranslationSwapRedBlue},
      {"identity", identity, 32, kTranslationIdentity},
      {"anything else", lookup, 24, kTranslationNeeded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyTranslation(c.xlate, c.bits), c.expected) << c.name;
  }
}

TEST(BitmapViewTest, TranslatePixel) {
  Xlate swapObject = MakeXlate(BMF_24BPP, {});
  XLATEOBJ* swap = swapObject.get();
  struct Case {
    const char* name;
    PixelValue pixel;
    TranslationFlags flags;
    XLATEOBJ* xlate;
    Bytes expected;
  };
  // A null object leaves the pixel alone even under the swap flag. The flag otherwise outranks the
  // object, so the identity flag keeps 1, 2, 3 although the object would swap them. Swapping
  // exchanges the first and third bytes and keeps the fourth.
  const Case cases[] = {
      {"no object", {24, {1, 2, 3, 4}}, kTranslationSwapRedBlue, nullptr, {1, 2, 3, 4}},
      {"swap flag", {32, {1, 2, 3, 4}}, kTranslationSwapRedBlue, swap, {3, 2, 1, 4}},
      {"identity flag", {24, {1, 2, 3, 0}}, kTranslationIdentity, swap, {1, 2, 3, 0}},
      {"through the object", {24, {1, 2, 3, 0}}, kTranslationNeeded, swap, {3, 2, 1, 0}},
      {"index passes", {8, {1, 0, 0, 0}}, kTranslationNeeded, swap, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Translation happens in place, so it works on a copy and the case keeps the original depth
    // for the last check.
    PixelValue pixel = c.pixel;
    TranslatePixel(pixel, c.flags, c.xlate);
    EXPECT_EQ(PixelBytes(pixel), c.expected) << c.name;
    EXPECT_EQ(pixel.bitsPerPixel, c.pixel.bitsPerPixel) << c.name;
  }
}

}  // namespace
}  // namespace vq::test
