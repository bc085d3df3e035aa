// Engine bitmaps of every format, both row orders, their life cycle; the engine's text
// conversion; and the drawing entry points reporting themselves.
#include <cstring>
#include <set>

#include "ddi/builders.h"
#include "engine_fixture.h"
#include "win32/errors.h"

namespace {

// Covers bitmap surfaces from creation to deletion, the text conversion and the answers of drawing
// calls that have nothing to draw on. Bitmaps come either from MakeBitmap, which is given its rows
// from the top, or from EngCreateBitmap, whose handle has to be locked to reach the SURFOBJ, then
// unlocked and deleted. Failures are read from GetLastError, which the tests clear beforehand so
// that an old value cannot pass for a new one.
class SurfaceTest : public EngineTest {};

TEST_F(SurfaceTest, EveryFormatTopDownAndBottomUp) {
  const struct {
    ULONG format;
    LONG width;
    // Rows are padded to a multiple of four bytes: 9 pixels of 4 bits take 5 bytes and become 8, 3
    // pixels of 24 bits take 9 and become 12.
    ULONG stride;
  } formats[] = {{BMF_1BPP, 9, 4},  {BMF_4BPP, 9, 8},   {BMF_8BPP, 5, 8},
                 {BMF_16BPP, 3, 8}, {BMF_24BPP, 3, 12}, {BMF_32BPP, 3, 12}};
  // Lives across both loops, so iUniq must differ between all the bitmaps and not just within one
  // format.
  std::set<ULONG> uniq;
  for (const auto& f : formats) {
    for (bool bottomUp : {false, true}) {
      SCOPED_TRACE(testing::Message() << f.format << (bottomUp ? " bottom-up" : " top-down"));
      EXPECT_EQ(vq::AlignedRowBytes(f.format, f.width), f.stride);
      // Three rows, each filled with its own number.
      std::vector<std::vector<BYTE>> rows;
      for (BYTE y = 1; y <= 3; ++y) rows.push_back(std::vector<BYTE>(f.stride, y));
      vq::Surface surface = vq::MakeBitmap(f.width, 3, f.format, rows, bottomUp);
      ASSERT_TRUE(surface);
      EXPECT_EQ(surface->iType, STYPE_BITMAP);
      EXPECT_EQ(surface->iBitmapFormat, f.format);
      EXPECT_EQ(surface->sizlBitmap.cx, f.width);
      EXPECT_EQ(surface->sizlBitmap.cy, 3);
      EXPECT_EQ(surface->cjBits, f.stride * 3);
      // Going down one row means going back in memory when the bottom row is stored first.
      EXPECT_EQ(surface->lDelta, bottomUp ? -static_cast<LONG>(f.stride) : f.stride);
      EXPECT_EQ((surface->fjBitmap & BMF_TOPDOWN) != 0, !bottomUp);
      const auto* bits = static_cast<const BYTE*>(surface->pvBits);
      // pvScan0 is the top row wherever it is stored; pvBits is the lowest address.
      EXPECT_EQ(surface->pvScan0, bottomUp ? bits + 2 * f.stride : bits);
      for (LONG y = 0; y < 3; ++y) {
        // The same formula reads both row orders: row y was filled with y + 1.
        EXPECT_EQ(static_cast<const BYTE*>(surface->pvScan0)[y * surface->lDelta], y + 1);
      }
      EXPECT_TRUE(uniq.insert(surface->iUniq).second);
    }
  }
}

TEST_F(SurfaceTest, CreateLockUnlockDelete) {
  // With a width of 0 and no memory given, the engine chooses the row length and provides the
  // bits: 16 pixels of 1 bit take 2 bytes, padded to 4.
  HBITMAP handle = EngCreateBitmap(SIZEL{16, 2}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(handle, nullptr);
  SURFOBJ* surface = EngLockSurface(handle);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->hsurf, handle);
  EXPECT_EQ(surface->lDelta, 4);
  // Two rows of 4 bytes, which start out as zeros.
  EXPECT_EQ(std::memcmp(surface->pvBits, "\0\0\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(EngLockSurface(handle), surface);  // locks nest
  // One unlock for each of the two locks, before the surface is deleted.
  EngUnlockSurface(surface);
  EngUnlockSurface(surface);
  EXPECT_TRUE(EngDeleteSurface(handle));
  EXPECT_EQ(EngLockSurface(handle), nullptr);
  SetLastError(0);
  // The handle died with the first deletion, so the second one fails and sets the error.
  EXPECT_FALSE(EngDeleteSurface(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // The caller's memory, with its own row length.
  BYTE memory[3 * 8] = {};
  HBITMAP user = EngCreateBitmap(SIZEL{2, 3}, 8, BMF_8BPP, 0, memory);
  ASSERT_NE(user, nullptr);
  SURFOBJ* mapped = EngLockSurface(user);
  // Without BMF_TOPDOWN the bitmap is bottom-up: the top of three 8-byte rows lies at offset 16.
  // The given row length counts, not the 4 bytes that 2 pixels would need.
  EXPECT_EQ(mapped->pvScan0, memory + 16);
  EXPECT_EQ(mapped->lDelta, -8);
  EngUnlockSurface(mapped);
  EXPECT_TRUE(EngDeleteSurface(user));
}

TEST_F(SurfaceTest, BadBitmapsAreRefused) {
  BYTE memory[16] = {};
  const struct {
    SIZEL size;
    LONG width;
    ULONG format;
    PVOID bits;
    DWORD error;
  } cases[] = {
      {{0, 1}, 0, BMF_8BPP, nullptr, ERROR_INVALID_PARAMETER},
      {{1, -1}, 0, BMF_8BPP, nullptr, ERROR_INVALID_PARAMETER},
      {{1, 1}, 0, 0, nullptr, ERROR_INVALID_PARAMETER},
      {{1, 1}, 0, 7, nullptr, ERROR_INVALID_PARAMETER},
      {{8, 2}, 4, BMF_8BPP, memory, ERROR_INVALID_PARAMETER},  // rows shorter than the width
      {{0x10000, 0x10000}, 0, BMF_32BPP, nullptr, ERROR_NOT_ENOUGH_MEMORY},
  };
  // The last size would take 0x10000 * 0x10000 * 4 bytes, or 2 to the power of 34. That is more
  // than a 32-bit byte count can hold, and it is reported as lack of memory rather than as a bad
  // parameter.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(EngCreateBitmap(c.size, c.width, c.format, 0, c.bits), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(vq::MakeBitmap(4, 2, BMF_8BPP, {{1, 2, 3, 4}}, false));  // a row missing
  EXPECT_FALSE(vq::MakeBitmap(4, 1, BMF_8BPP, {{1, 2, 3}}, false));     // a row too short
  // Unlocking nothing must be harmless.
  EngUnlockSurface(nullptr);
}

TEST_F(SurfaceTest, UnicodeToAnsiKeepsWholeCharacters) {
  const struct {
    UINT codePage;
    std::u16string text;
    // Counted in bytes, not characters: the last text needs four in UTF-8, so with room for three
    // nothing is written.
    ULONG room;
    std::string out;
  } cases[] = {
      {1252, u"Caf\u00e9 \u20ac", 100, "Caf\xe9 \x80"},
      {1252, u"Avant Garde", 5, "Avant"},
      {1252, u"\u4e2d", 4, "?"},
      {65001, u"a\u00e9b", 2, "a"},  // the two bytes of e-acute do not fit after "a"
      {65001, u"\U0001F600", 4, "\xf0\x9f\x98\x80"},
      {65001, u"\U0001F600", 3, ""},
  };
  for (const auto& c : cases) {
    // The conversion takes its code page from the environment, so it is set anew for each case.
    vq::CurrentEnvironment().system.ansiCodePage = c.codePage;
    char out[100];
    // The filler shows where writing stopped; checking out[written] needs room for one byte more
    // than the longest result.
    std::memset(out, '#', sizeof out);
    ULONG written = 99;
    std::u16string text = c.text;
    // The input length is in bytes as well, twice the number of char16_t units.
    EngUnicodeToMultiByteN(out, c.room, &written, text.data(),
                           static_cast<ULONG>(text.size() * sizeof(char16_t)));
    EXPECT_EQ(std::string(out, written), c.out);
    EXPECT_EQ(out[written], '#');  // no NUL added, nothing beyond
  }
  ULONG written = 99;
  EngUnicodeToMultiByteN(nullptr, 10, &written, nullptr, 0);
  // Without input the count is still written, replacing the 99.
  EXPECT_EQ(written, 0u);
}

TEST_F(SurfaceTest, DrawingEntryPointsReportThemselves) {
  // The transfers, blends and shadings are broken into driver calls; with no surface to draw
  // on there is nothing to call, and they say so.
  EXPECT_FALSE(EngBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0xCCCC));
  EXPECT_FALSE(EngStretchBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, 0));
  EXPECT_FALSE(EngStretchBltROP(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_FALSE(EngPlgBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 4));
  EXPECT_FALSE(EngTransparentBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(EngAlphaBlend(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(
      EngGradientFill(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0));
  // Each call leaves one line, in the order of the calls and even though it failed.
  // EngStretchBltROP adds no second line for EngStretchBlt.
  EXPECT_EQ(trace, (std::vector<std::string>{"engine EngBitBlt", "engine EngStretchBlt",
                                             "engine EngStretchBltROP", "engine EngPlgBlt",
                                             "engine EngTransparentBlt", "engine EngAlphaBlend",
                                             "engine EngGradientFill"}));
}

}  // namespace
