// The engine's own drawing as the driver sees it: every call comes back as DrvCopyBits or
// DrvBitBlt of a bitmap under a clip region. A small page of device colours, white at the
// start, records what those calls would print; the tests compare it with what was drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "ddi/builders.h"
#include "ddi/driverfns.h"
#include "ddi/engine.h"
#include "engine_fixture.h"
#include "unidrv/printoem.h"

namespace {

using vq::Clip;
using vq::Surface;
using Rows = std::vector<std::vector<BYTE>>;
using Page = std::vector<std::vector<ULONG>>;

// Replaces the driver by two hooks and checks what the engine's drawing calls send to it. A test
// draws on device_, the engine answers with calls to RecordCopyBits or RecordBitBlt, and these
// paint into the page and note the ROP in the Recorder. The hooks are plain functions without a
// context argument, so they reach the current test's Recorder through the global pointer that
// SetUp sets and TearDown clears. Page values hold red in the lowest byte.
constexpr ULONG kWhite = 0xFFFFFF;
constexpr LONG kPageSize = 8;

struct Recorder {
  Page page = Page(kPageSize, std::vector<ULONG>(kPageSize, kWhite));
  std::vector<ROP4> rops;
  // What the hooks return; FALSE plays a driver that fails.
  BOOL answer = TRUE;
};
Recorder* recorder = nullptr;

// Paints the 24-bit bitmap's device colours (red first) into the page inside the clip.
BOOL Paint(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, const RECTL* rect, const POINTL* from) {
  for (const RECTL& r : vq::RegionRectangles(clip)) {
    // Only the part common to the clip rectangle and the target is painted.
    for (LONG y = std::max(r.top, rect->top); y < std::min(r.bottom, rect->bottom); ++y) {
      for (LONG x = std::max(r.left, rect->left); x < std::min(r.right, rect->right); ++x) {
        // Rows are found from pvScan0 by lDelta, which also works for a negative lDelta. The
        // target's top left corner corresponds to `from` in the source.
        const auto* row =
            static_cast<const BYTE*>(source->pvScan0) + (y - rect->top + from->y) * source->lDelta;
        const BYTE* p = row + 3 * (x - rect->left + from->x);
        // Bytes FF 00 00 become 0x0000FF, which is R below.
        const ULONG colour = p[0] | (p[1] << 8) | (ULONG{p[2]} << 16);
        // Pixels beyond the 8 by 8 page are dropped, so a target may reach past it.
        if (y >= 0 && y < kPageSize && x >= 0 && x < kPageSize) {
          recorder->page[y][x] = XLATEOBJ_iXlate(xlate, colour);
        }
      }
    }
  }
  return recorder->answer;
}

BOOL RecordCopyBits(SURFOBJ*, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                    POINTL* from) {
  // DrvCopyBits has no ROP argument; it is noted as 0xCCCC, a plain source copy.
  recorder->rops.push_back(0xCCCC);
  return Paint(source, clip, xlate, rect, from);
}

BOOL RecordBitBlt(SURFOBJ*, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                  POINTL* from, POINTL*, BRUSHOBJ*, POINTL*, ROP4 rop4) {
  recorder->rops.push_back(rop4);
  // The page knows only 24-bit bitmaps; an 8-bit source paints its indices as grey.
  if (source->iBitmapFormat != BMF_24BPP) {
    for (const RECTL& r : vq::RegionRectangles(clip)) {
      for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
          const auto* row = static_cast<const BYTE*>(source->pvScan0) +
                            (y - rect->top + from->y) * source->lDelta;
          // Index 7 becomes 0x070707, so the test can tell which source pixel arrived; no palette
          // or translation is applied.
          recorder->page[y][x] = row[x - rect->left + from->x] * 0x010101u;
        }
      }
    }
    return recorder->answer;
  }
  return Paint(source, clip, xlate, rect, from);
}

class DecomposeTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base class resets the environment, so the hooks have to be registered after it.
    EngineTest::SetUp();
    recorder = &record_;
    static const DRVFN hooks[] = {
        {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&RecordCopyBits)},
        {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&RecordBitBlt)},
    };
    vq::RegisterDriverHooks(hooks, 2, &device_);
  }
  void TearDown() override {
    // The pointer refers to a member of this fixture and must not outlive it.
    recorder = nullptr;
    EngineTest::TearDown();
  }
  // The page's first `rows` rows, `columns` wide.
  Page Top(size_t rows, size_t columns) const {
    Page top;
    for (size_t y = 0; y < rows; ++y) {
      // `rows` and `columns` may be at most kPageSize.
      top.emplace_back(record_.page[y].begin(), record_.page[y].begin() + columns);
    }
    return top;
  }

  // Handed to the registration and to every drawing call. It has no pixels of its own; the result
  // is in record_.page.
  SURFOBJ device_{};
  Recorder record_;
};

// A 24-bit bitmap of device colours given as 0x00BBGGRR values, and its trivial translation.
Surface DeviceBitmap(const Page& colours) {
  // Splits each value into red, green and blue bytes, so {R, G} becomes FF 00 00 00 FF 00, without
  // padding. The width comes from the first line, so there must be at least one.
  Rows rows;
  for (const auto& line : colours) {
    std::vector<BYTE> row;
    for (ULONG c : line) {
      row.push_back(static_cast<BYTE>(c)), row.push_back(static_cast<BYTE>(c >> 8));
      row.push_back(static_cast<BYTE>(c >> 16));
    }
    rows.push_back(row);
  }
  return vq::MakeBitmap(static_cast<LONG>(colours[0].size()), static_cast<LONG>(colours.size()),
                        BMF_24BPP, rows, false);
}

constexpr ULONG R = 0x0000FF, G = 0x00FF00, B = 0xFF0000, W = kWhite;

TEST_F(DecomposeTest, MaskBecomesTheClipOfTheForegroundRop) {
  Surface source = vq::MakeBitmap(4, 2, BMF_8BPP, {{1, 2, 3, 4}, {5, 6, 7, 8}}, false,
                                  std::vector<ULONG>(256, 0));
  // 0xC0 sets the two leftmost pixels of the first row, 0x30 the two rightmost of the second.
  Surface mask = vq::MakeBitmap(4, 2, BMF_1BPP, {{0xC0}, {0x30}}, false, {0, kWhite});
  RECTL target{0, 0, 4, 2};
  POINTL from{0, 0}, maskFrom{0, 0};
  // Background ROP 0xAA leaves the page alone: one call, for the mask's set pixels only.
  EXPECT_TRUE(EngBitBlt(&device_, source, mask, nullptr, nullptr, &target, &from, &maskFrom,
                        nullptr, nullptr, 0xAACC));
  // In 0xAACC the low byte is the foreground ROP. It reaches the driver doubled as 0xCCCC, which
  // treats both mask states alike since the clip already carries the mask.
  EXPECT_EQ(record_.rops, (std::vector<ROP4>{0xCCCC}));
  EXPECT_EQ(Top(2, 4), (Page{{0x010101, 0x020202, W, W}, {W, W, 0x070707, 0x080808}}));
  EXPECT_EQ(trace, (std::vector<std::string>{"engine EngBitBlt"}));
}

TEST_F(DecomposeTest, StretchedAndMirroredSourcesAreResampled) {
  Surface source = DeviceBitmap({{R, G}, {B, W}});
  vq::Xlate identity = vq::MakeIdentityXlate();
  // The left edge lies right of the right one, which asks for mirroring.
  RECTL dest{4, 0, 0, 2}, src{0, 0, 2, 2};  // twice as wide, mirrored left to right
  EXPECT_TRUE(EngStretchBlt(&device_, source, nullptr, nullptr, identity, nullptr, nullptr, &dest,
                            &src, nullptr, COLORONCOLOR));
  // R, G turns into G, R and each pixel is doubled; column 4 lies outside the target and stays
  // white.
  EXPECT_EQ(Top(2, 5), (Page{{G, G, R, R, W}, {W, W, B, B, W}}));
}

TEST_F(DecomposeTest, TransparentColourIsLeftOut) {
  Surface source = DeviceBitmap({{R, G, R}});
  vq::Xlate identity = vq::MakeIdentityXlate();
  Clip clip = vq::MakeRectClip(RECTL{0, 0, 2, 1});
  RECTL dest{0, 0, 3, 1}, src{0, 0, 3, 1};
  record_.page[0][0] = B;  // drawn before: a transparent pixel must not paint over it
  EXPECT_TRUE(
      EngTransparentBlt(&device_, source, clip, identity, &dest, &src, 0x0000FF /* R */, 0));
  // The first pixel keeps the earlier blue, the second is painted, and the third is both
  // transparent and outside the clip.
  EXPECT_EQ(Top(1, 3), (Page{{B, G, W}}));
}

TEST_F(DecomposeTest, BlendsAreComposedOverWhite) {
  Surface source = DeviceBitmap({{0x000000, R}});
  vq::Xlate identity = vq::MakeIdentityXlate();
  RECTL dest{0, 0, 2, 1}, src{0, 0, 2, 1};
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  EXPECT_TRUE(EngAlphaBlend(&device_, source, nullptr, identity, &dest, &src, &half));
  // Black at 128 of 255 over white leaves 255 * 127 / 255 = 127, or 0x7F. Red keeps its full red
  // byte and gets 0x7F in the other two.
  EXPECT_EQ(Top(1, 2), (Page{{0x7F7F7F, 0x7F7FFF}}));
  BLENDOBJ none{{AC_SRC_OVER, 0, 0, 0}};
  record_.page[0][0] = B;
  EXPECT_TRUE(EngAlphaBlend(&device_, source, nullptr, identity, &dest, &src, &none));
  // With alpha 0 nothing may be painted: white composed for this pixel would have wiped out the
  // blue.
  EXPECT_EQ(record_.page[0][0], B);
}

TEST_F(DecomposeTest, GradientsAreShaded) {
  TRIVERTEX vertices[] = {{0, 0, 0, 0, 0, 0}, {4, 1, 0xFF00, 0xFF00, 0xFF00, 0}};
  ULONG rect[] = {0, 1};
  EXPECT_TRUE(EngGradientFill(&device_, nullptr, nullptr, vertices, 2, rect, 1, nullptr, nullptr,
                              GRADIENT_FILL_RECT_H));
  // Shades are taken at pixel centres: 255 * 0.5 / 4 is about 32 (0x20), 255 * 1.5 / 4 about 96
  // (0x60).
  EXPECT_EQ(Top(1, 4), (Page{{0x202020, 0x606060, 0x9F9F9F, 0xDFDFDF}}));
  // Index 7 points past the two vertices, so the call must fail.
  ULONG missing[] = {0, 7};
  EXPECT_FALSE(EngGradientFill(&device_, nullptr, nullptr, vertices, 2, missing, 1, nullptr,
                               nullptr, GRADIENT_FILL_RECT_H));
}

TEST_F(DecomposeTest, ParallelogramsAreRotated) {
  Surface source = DeviceBitmap({{R, G}, {B, W}});
  vq::Xlate identity = vq::MakeIdentityXlate();
  // A quarter turn: the source's top edge runs down the page from (2, 0).
  POINTFIX corners[] = {Fix(2, 0), Fix(2, 2), Fix(0, 0)};
  RECTL src{0, 0, 2, 2};
  record_.page[0][0] = 0x123456;
  EXPECT_TRUE(EngPlgBlt(&device_, source, nullptr, nullptr, identity, nullptr, nullptr, corners,
                        &src, nullptr, HALFTONE));
  // Source x runs down the page and source y to the left: R lands at column 1 of row 0, G below
  // it, B and W in column 0.
  EXPECT_EQ(Top(2, 2), (Page{{B, R}, {W, G}}));
}

TEST_F(DecomposeTest, DriverFailureIsReported) {
  Surface source = DeviceBitmap({{R}});
  RECTL dest{0, 0, 2, 2}, src{0, 0, 1, 1};
  record_.answer = FALSE;
  EXPECT_FALSE(EngStretchBlt(&device_, source, nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                             &src, nullptr, COLORONCOLOR));
  // With no hooks there is no driver to call, so the drawing fails although `answer` is TRUE
  // again.
  vq::RegisterDriverHooks(nullptr, 0, nullptr);
  record_.answer = TRUE;
  EXPECT_FALSE(EngStretchBlt(&device_, source, nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                             &src, nullptr, COLORONCOLOR));
}

}  // namespace
