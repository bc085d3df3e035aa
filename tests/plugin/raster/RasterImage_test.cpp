#include "raster/RasterImage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "ddi/engine.h"
#include "plugin/PluginFixture.h"
#include "plugin/raster/RasterDecoder.h"
#include "plugin/raster/TestSurface.h"
#include "spool.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

class RasterImageTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    devobj()->pPublicDM->dmPrintQuality = 600;
    device_->spool().Clear();
  }
  // Sends the whole surface at (0, 0) in its own size and decodes the one block sent.
  RasterBlock SendAndDecode(const TestSurface& s, XLATEOBJ* xlate = nullptr, bool trim = false) {
    const BitmapView view = s.View(trim);
    const RECTL source{0, 0, s.surface.sizlBitmap.cx, s.surface.sizlBitmap.cy};
    const RECTL destination{0, 0, source.right - (trim ? 1 : 0), source.bottom - (trim ? 1 : 0)};
    EXPECT_TRUE(SendRasterImage(devobj(), &destination, &view, &source, xlate));
    std::string error;
    // Direct colour reaches the printer as 24 bits whatever the source depth.
    const std::int32_t sent = view.indexed || view.bitsPerPixel < 16 ? view.bitsPerPixel : 24;
    const auto blocks = DecodeRaster(Spool(), sent, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(blocks.size(), 1u);
    return blocks.empty() ? RasterBlock{} : blocks[0];
  }
};

// A row as the printer should read it: indexed pixels as they are, 16-bit pixels (5-5-5, the
// low field first) widened to red, green and blue bytes, 32-bit pixels without their fourth
// byte.
Bytes SentRow(const Bytes& row, std::int32_t bits, LONG width) {
  if (bits < 16) return row;
  Bytes out;
  for (LONG x = 0; x < width; ++x) {
    const std::uint8_t* p = row.data() + x * (bits / 8);
    if (bits == 16) {
      const unsigned v = p[0] | (p[1] << 8);
      for (int shift : {0, 5, 10}) {
        const unsigned field = (v >> shift) & 31;
        out.push_back(static_cast<std::uint8_t>((field << 3) | (field >> 2)));
      }
    } else {
      out.insert(out.end(), p, p + 3);
    }
  }
  return out;
}

// What was drawn comes back from what was sent, in every format and row order.
TEST_F(RasterImageTest, ImagesRoundTrip) {
  std::mt19937 random(11);
  struct Case {
    const char* name;
    ULONG format;
    LONG width;
    int kind;  // 0 noise, 1 flat bands with edges, 2 repeated rows
  };
  const Case cases[] = {
      {"1 bit noise", BMF_1BPP, 77, 0},    {"4 bits bands", BMF_4BPP, 33, 1},
      {"8 bits noise", BMF_8BPP, 50, 0},   {"16 bits bands", BMF_16BPP, 40, 1},
      {"24 bits noise", BMF_24BPP, 60, 0}, {"24 bits repeated", BMF_24BPP, 300, 2},
      {"32 bits bands", BMF_32BPP, 45, 1},
  };
  for (const Case& c : cases) {
    const std::int32_t bits = BitsOfFormat(c.format);
    const auto rowBytes = static_cast<std::size_t>((c.width * bits + 7) / 8);
    std::vector<Bytes> rows, drawn;
    for (int r = 0; r < 12; ++r) {
      Bytes row(rowBytes);
      for (std::size_t i = 0; i < rowBytes; ++i) {
        const auto noise = static_cast<std::uint8_t>(random());
        row[i] = c.kind == 0 ? noise : static_cast<std::uint8_t>((i / 9 + r / 4) % 3 * 0x55);
      }
      if (c.kind == 2 && r % 3 != 0) row = drawn.back();
      drawn.push_back(row);
      // Bits past the last pixel are not part of the picture, whatever the surface holds.
      if ((c.width * bits) % 8 != 0)
        row.back() &= static_cast<std::uint8_t>(0xFF << (8 - (c.width * bits) % 8));
      rows.push_back(SentRow(row, bits, c.width));
    }
    for (bool bottomUp : {false, true}) {
      device_->spool().Clear();
      TestSurface s(c.format, c.width, drawn, bottomUp);
      const RasterBlock block = SendAndDecode(s);
      EXPECT_EQ(block.width, c.width) << c.name;
      EXPECT_EQ(block.height, 12) << c.name;
      EXPECT_TRUE(block.ended) << c.name;
      EXPECT_EQ(block.rows, rows) << c.name << (bottomUp ? " bottom-up" : " top-down");
    }
  }
}

TEST_F(RasterImageTest, RedAndBlueAreSwappedForTheDevice) {
  Xlate swap = MakeXlate(BMF_24BPP, {});
  TestSurface s(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
  EXPECT_EQ(SendAndDecode(s, swap).rows, (std::vector<Bytes>{{3, 2, 1, 6, 5, 4}}));
}

TEST_F(RasterImageTest, BlockFraming) {
  // Two identical rows of a run: the first carries its method, the second is an empty delta.
  TestSurface s(BMF_8BPP, 8, {Bytes(8, 7), Bytes(8, 7)});
  SendAndDecode(s);
  EXPECT_EQ(Spool(),
            "\x1b*p0X\x1b*p0Y\x1b*r8s2T\x1b*r1A\x1b*b2M\x1b*b2W\xf9\x07\x1b*b3M\x1b*b0W\x1b*rC");

  // A first row sent unencoded still names its method; the unencoded row is whole words.
  device_->spool().Clear();
  TestSurface plain(BMF_8BPP, 3, {{1, 2, 3}});
  SendAndDecode(plain);
  EXPECT_EQ(Spool(), "\x1b*p0X\x1b*p0Y\x1b*r3s1T\x1b*r1A\x1b*b0M\x1b*b4W\x01\x02\x03\x00\x1b*rC"s);
}

TEST_F(RasterImageTest, TrimmedSourceAndScaledDestination) {
  TestSurface s(BMF_8BPP, 10, std::vector<Bytes>(10, Bytes(10, 3)));
  const RasterBlock block = SendAndDecode(s, nullptr, true);
  EXPECT_EQ(block.width, 9);
  EXPECT_EQ(block.height, 9);
  EXPECT_EQ(block.rows, std::vector<Bytes>(9, Bytes(9, 3)));
  EXPECT_EQ(block.startMode, 1);

  device_->spool().Clear();
  const BitmapView view = s.View();
  const RECTL source{0, 0, 10, 10};
  const RECTL destination{5, 5, 25, 25};
  EXPECT_TRUE(SendRasterImage(devobj(), &destination, &view, &source, nullptr));
  const auto blocks = DecodeRaster(Spool(), 8);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].startMode, 3);
  EXPECT_EQ(blocks[0].destWidth, 24);
  EXPECT_EQ(blocks[0].destHeight, 24);
}

TEST_F(RasterImageTest, NothingToSend) {
  TestSurface s(BMF_8BPP, 4, {Bytes(4, 1), Bytes(4, 1)});
  const BitmapView trimmed = s.View(true);
  const BitmapView view = s.View();
  const RECTL destination{0, 0, 4, 2};
  struct Case {
    const char* name;
    const BitmapView* view;
    RECTL source;
  };
  const Case cases[] = {
      {"no width", &view, {1, 0, 1, 2}},
      {"no height after the trim", &trimmed, {0, 0, 4, 1}},
      {"turned inside out", &view, {4, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SendRasterImage(devobj(), &destination, c.view, &c.source, nullptr)) << c.name;
    EXPECT_EQ(Spool(), "") << c.name;
  }
  const RECTL source{0, 0, 4, 2};
  for (bool result : {SendRasterImage(nullptr, &destination, &view, &source, nullptr),
                      SendRasterImage(devobj(), nullptr, &view, &source, nullptr),
                      SendRasterImage(devobj(), &destination, nullptr, &source, nullptr),
                      SendRasterImage(devobj(), &destination, &view, nullptr, nullptr)}) {
    EXPECT_FALSE(result);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  EXPECT_EQ(Spool(), "");
}

// Whatever allocation is refused, the call fails, every block is freed, and a raster block
// that was opened is closed.
TEST_F(RasterImageTest, RefusedAllocations) {
  TestSurface s(BMF_8BPP, 4, {Bytes(4, 1), Bytes(4, 2)});
  const BitmapView view = s.View();
  const RECTL rect{0, 0, 4, 2};
  struct Case {
    const char* name;
    size_t failAt;
    bool succeeds;
  };
  // The row buffer, then each encoder and its buffers in turn.
  const Case cases[] = {
      {"row buffer", 1, false},     {"unencoded encoder", 2, false}, {"PackBits encoder", 3, false},
      {"PackBits output", 4, true}, {"delta encoder", 5, false},     {"delta seed", 6, true},
      {"delta output", 7, true},
  };
  for (const Case& c : cases) {
    device_->spool().Clear();
    const size_t blocks = LiveHeapBlocks();
    CurrentEnvironment().heapFailAt = c.failAt;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendRasterImage(devobj(), &rect, &view, &rect, nullptr), c.succeeds) << c.name;
    CurrentEnvironment().heapFailAt = 0;
    EXPECT_EQ(LiveHeapBlocks(), blocks) << c.name;
    const std::string spool = Spool();
    if (c.failAt == 1) {
      EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
      EXPECT_EQ(spool, "") << c.name;
      continue;
    }
    const auto decoded = DecodeRaster(spool, 8);
    ASSERT_EQ(decoded.size(), 1u) << c.name;
    EXPECT_TRUE(decoded[0].ended) << c.name;
    if (c.succeeds) {
      EXPECT_EQ(decoded[0].rows, (std::vector<Bytes>{Bytes(4, 1), Bytes(4, 2)})) << c.name;
    } else {
      EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY) << c.name;
      EXPECT_TRUE(decoded[0].rows.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace vq::test
