// The image jobs of tests/jobs played through the host and the plug-in module: every raster
// block the printer receives decodes back into the pixels of the image the call drew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddi/builders.h"
#include "jobfile.h"
#include "player.h"
#include "plugin/raster/RasterDecoder.h"

namespace vq::host {
namespace {

using Row = std::vector<std::uint8_t>;

int BitsPerPixel(ULONG format) { return static_cast<int>(BitmapFormatBits(format)); }

// Palette images reach the printer as their indices, everything else as red, green, blue.
int BitsSent(ULONG format) { return format <= BMF_8BPP ? BitsPerPixel(format) : 24; }

std::uint8_t Widen5(unsigned value) { return static_cast<std::uint8_t>(value << 3 | value >> 2); }

// Pixel x of the picture's row y (counted from the top) appended in the form the printer gets.
void AppendPixel(const ImageSpec& image, LONG x, LONG y, Row& out, int& bit) {
  const LONG memoryRow = image.bottomUp ? image.height - 1 - y : y;
  const std::uint8_t* row = image.bits.data() + static_cast<size_t>(memoryRow) * image.stride;
  const int bits = BitsPerPixel(image.format);
  if (bits <= 8) {
    const size_t at = static_cast<size_t>(x) * bits;
    const unsigned index = (row[at / 8] >> (8 - bits - at % 8)) & ((1u << bits) - 1);
    if (bit % 8 == 0) out.push_back(0);
    out.back() |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
    bit += bits;
    return;
  }
  const std::uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
  if (bits == 16) {
    const unsigned v = p[0] | p[1] << 8;
    out.insert(out.end(), {Widen5(v >> 10 & 31), Widen5(v >> 5 & 31), Widen5(v & 31)});
  } else {
    out.insert(out.end(), {p[2], p[1], p[0]});
  }
}

// The rows of the picture's rectangle, every `step`-th pixel and row.
std::vector<Row> Picture(const ImageSpec& image, const RECTL& rect, LONG step) {
  std::vector<Row> rows;
  for (LONG y = rect.top; y < rect.bottom; y += step) {
    Row row;
    int bit = 0;
    for (LONG x = rect.left; x < rect.right; x += step) AppendPixel(image, x, y, row, bit);
    rows.push_back(row);
  }
  return rows;
}

TEST(ImageJobs, EveryBlockDecodesIntoThePicture) {
  struct Case {
    const char* job;
    size_t call;
    RECTL source;  // the part of the image the block carries
    LONG step;     // the printer gets every step-th pixel of a whole-factor reduction
    const char* what;
  };
  const Case cases[] = {
      {"image-rows.json", 0, {0, 0, 10, 3}, 1, "1bpp, a row of two bytes"},
      {"image-rows.json", 1, {0, 0, 6, 2}, 1, "4bpp"},
      {"image-rows.json", 2, {0, 0, 5, 3}, 1, "8bpp"},
      {"image-rows.json", 3, {0, 0, 4, 2}, 1, "16bpp widened to 24 bits"},
      {"image-rows.json", 4, {0, 0, 3, 3}, 1, "24bpp top-down"},
      {"image-rows.json", 5, {0, 0, 3, 3}, 1, "24bpp bottom-up"},
      {"image-rows.json", 6, {0, 0, 3, 2}, 1, "32bpp"},
      {"image-rows.json", 7, {0, 0, 3, 2}, 1, "8bpp bottom-up"},
      {"image-file.json", 0, {0, 0, 12, 8}, 1, "a PNG file beside the job"},
      {"image-stretch-and-clip.json", 0, {0, 0, 4, 2}, 1, "stretched by the printer"},
      {"image-stretch-and-clip.json", 1, {0, 0, 4, 2}, 2, "halved: every other pixel"},
      {"image-stretch-and-clip.json", 2, {3, 2, 9, 6}, 1, "under a rectangle clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobSpec job = LoadJobFile(std::string(VQ_TEST_SOURCE_DIR) + "/jobs/" + c.job);
    ASSERT_LT(c.call, job.pages.at(0).calls.size());
    const PageCall call = job.pages[0].calls[c.call];
    ASSERT_TRUE(call.draw.source.has_value());
    const ImageSpec& image = *call.draw.source;
    job.pages[0].calls = {call};

    const JobOutput output = PlayJob(job, VQ_PLUGIN_MODULE);
    std::string error;
    const auto blocks = test::DecodeRaster(output.stream.Text(), BitsSent(image.format), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].ended);
    EXPECT_EQ(blocks[0].rows, Picture(image, c.source, c.step));
  }
}

}  // namespace
}  // namespace vq::host
