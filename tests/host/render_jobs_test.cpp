// Whole jobs through the host and the plug-in: the raster the host sent, decoded, is the page
// the host drew, and the page looks like the picture kept beside the job.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hostfunctions.h"
#include "jobfile.h"
#include "player.h"
#include "render/PageImage.h"
#include "render_fixture.h"

namespace vq::host::render {
namespace {

struct PlayedJob {
  PageImages images;
  Trace trace;
  std::string hostBytes;  // what the host itself wrote, in order
  std::string stream;     // the whole job
};

std::unique_ptr<PlayedJob> Play(const std::string& name) {
  auto played = std::make_unique<PlayedJob>();
  SetPageImages(&played->images);
  const JobOutput output =
      PlayJob(LoadJobFile(std::string(VQ_TEST_SOURCE_DIR) + "/jobs/" + name), VQ_PLUGIN_MODULE);
  SetPageImages(nullptr);
  played->trace = output.trace;
  const auto& bytes = output.stream.bytes();
  played->stream.assign(bytes.begin(), bytes.end());
  for (const SpoolChunk& chunk : output.stream.chunks()) {
    if (chunk.route == SpoolRoute::Host)
      played->hostBytes.append(reinterpret_cast<const char*>(bytes.data()) + chunk.offset,
                               chunk.length);
  }
  return played;
}

std::uint32_t ImageAt(const PageImage& image, LONG x, LONG y) {
  const BYTE* p = image.At(x, y);
  if (image.channels == 1) return p[0] * 0x010101u;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

TEST(RenderJobs, SentRasterIsTheDrawnPageAndLooksAsExpected) {
  struct Case {
    const char* job;
    const char* picture;  // beside the job
  };
  const std::vector<Case> cases = {{"host-mono-drawing.json", "host-mono-drawing.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const auto played = Play(c.job);
    ASSERT_EQ(played->images.pages().size(), 1u);
    const PageImage& drawn = played->images.pages().begin()->second;
    const auto sent = testing::DecodeRaster(played->hostBytes, drawn.width, drawn.height);
    ASSERT_EQ(sent.error, "");
    EXPECT_TRUE(sent.paletteBalanced);
    int mismatches = 0, ink = 0;
    for (LONG y = 0; y < drawn.height; ++y) {
      for (LONG x = 0; x < drawn.width; ++x) {
        mismatches += sent.At(x, y) != ImageAt(drawn, x, y);
        ink += ImageAt(drawn, x, y) != 0xFFFFFF;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(ink, 1000);
    // Glyph shapes may move a pixel with the font library's version: a few pixels may differ.
    std::ifstream file(std::string(VQ_TEST_SOURCE_DIR) + "/jobs/" + c.picture, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    PageImage expected;
    std::string error;
    ASSERT_TRUE(DecodePng(content.str(), drawn.channels, &expected, &error)) << error;
    ASSERT_EQ(expected.width, drawn.width);
    ASSERT_EQ(expected.height, drawn.height);
    int differ = 0;
    for (LONG y = 0; y < drawn.height; ++y) {
      for (LONG x = 0; x < drawn.width; ++x)
        differ += ImageAt(expected, x, y) != ImageAt(drawn, x, y);
    }
    EXPECT_LE(differ, ink / 100);
  }
}

// On a vector page the plug-in draws the fills in VQ-GL/2 and the host draws the line it is
// handed; the line's raster goes out right after its call, so that on paper red lies under the
// line and blue over both, as on the screen.
TEST(RenderJobs, VectorPageKeepsTheStackingOrder) {
  const auto played = Play("host-vector-order.json");
  const std::string& job = played->stream;
  const size_t red = job.find("PC7,255,0,0;");
  const size_t line = job.find("\x1b*r1A");
  const size_t blue = job.find("0,0,255;");
  ASSERT_NE(red, std::string::npos);
  ASSERT_NE(line, std::string::npos);
  ASSERT_NE(blue, std::string::npos);
  EXPECT_LT(red, line);
  EXPECT_LT(line, blue);
  EXPECT_LT(job.find("FP0;", red), line) << "the red fill is drawn before the line";

  // The host's block is the line alone, on white that lets what lies under it show.
  const PageImage& drawn = played->images.pages().begin()->second;
  const auto sent = testing::DecodeRaster(played->hostBytes, drawn.width, drawn.height);
  ASSERT_EQ(sent.error, "");
  EXPECT_EQ(sent.blocks, 1);
  EXPECT_EQ(sent.At(150, 200), 0x000000u);
  EXPECT_EQ(sent.At(150, 120), 0xFFFFFFu);
}

// The devmode asks for DMDITHER_USER: the monochrome page prints its greys through the
// thresholds the plug-in's HalftonePattern answered from the printer description, laid from the
// page's corner, so that a flat grey is black exactly where it lies below the threshold.
TEST(RenderJobs, UserDitherFollowsThePluginsPattern) {
  const auto played = Play("host-user-dither.json");
  const std::string answered = "HalftonePattern result 0x00000000 pattern ";
  std::vector<BYTE> thresholds;
  for (const std::string& line : played->trace.lines()) {
    if (line.rfind(answered, 0) != 0) continue;
    for (size_t i = answered.size(); i + 1 < line.size(); i += 2)
      thresholds.push_back(static_cast<BYTE>(std::stoi(line.substr(i, 2), nullptr, 16)));
  }
  ASSERT_EQ(thresholds.size(), 16u) << "the plug-in answers one 4 x 4 pattern";
  ASSERT_EQ(played->images.pages().count(2), 1u);
  const PageImage& drawn = played->images.pages().at(2);
  const auto sent = testing::DecodeRaster(played->hostBytes, drawn.width, drawn.height);
  ASSERT_EQ(sent.error, "");
  struct Fill {
    RECTL area;
    BYTE grey;
  };
  for (const Fill& fill : {Fill{{10, 10, 110, 90}, 0x40}, Fill{{121, 10, 221, 90}, 0x80},
                           Fill{{233, 13, 333, 93}, 0xC0}}) {
    SCOPED_TRACE(static_cast<int>(fill.grey));
    int mismatches = 0, black = 0;
    for (LONG y = fill.area.top; y < fill.area.bottom; ++y) {
      for (LONG x = fill.area.left; x < fill.area.right; ++x) {
        const bool expected = fill.grey < thresholds[static_cast<size_t>(y % 4) * 4 + x % 4];
        const std::uint32_t pixel = expected ? 0x000000 : 0xFFFFFF;
        mismatches += sent.At(x, y) != pixel || ImageAt(drawn, x, y) != pixel;
        black += expected;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(black, 0);
    EXPECT_LT(black, (fill.area.right - fill.area.left) * (fill.area.bottom - fill.area.top));
  }
}

}  // namespace
}  // namespace vq::host::render
