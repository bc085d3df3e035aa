// What prints of content at the page's edges and of banded pages, as the reference interpreter
// prints the stream: an image that runs off the paper prints its visible part where the
// document puts it and nothing of the rest, and a banded page prints every call once, as the
// same page unbanded does, with every page of the job on a sheet of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/PclInterpreter.h"
#include "printed_fixture.h"

namespace vq::host {
namespace {

using vq::testing::Box;
using vq::testing::Interpret;
using vq::testing::Rgb;
using vq::testing::Sheet;

constexpr int kDpi = 300;     // the sheets are read at half the device's 600 dpi
constexpr int kMargin = 100;  // the default description's margins, device pixels

// A device rectangle of a portrait page on the sheet: device pixel (0, 0) is the printable
// origin.
Box OnSheet(const Box& device) {
  const int scale = 600 / kDpi;
  return {(device.left + kMargin) / scale, (device.top + kMargin) / scale,
          (device.right + kMargin) / scale, (device.bottom + kMargin) / scale};
}

bool Near(const Rgb& p, const Rgb& colour) {
  return std::abs(p.r - colour.r) <= 60 && std::abs(p.g - colour.g) <= 60 &&
         std::abs(p.b - colour.b) <= 60;
}

// The smallest box of the sheet's pixels of that colour; empty when there is none.
Box ColourBounds(const Sheet& sheet, const Rgb& colour) {
  Box b{sheet.width, sheet.height, 0, 0};
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      if (!Near(sheet.At(x, y), colour)) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  return b.Empty() ? Box{} : b;
}

// The inked pixels outside every box (each grown by a pixel for the edges' rounding).
long InkedOutside(const Sheet& sheet, const std::vector<Box>& boxes) {
  long count = 0;
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      if (!sheet.At(x, y).Inked()) continue;
      bool inside = false;
      for (const Box& b : boxes) {
        inside =
            inside || (x >= b.left - 1 && x < b.right + 1 && y >= b.top - 1 && y < b.bottom + 1);
      }
      count += inside ? 0 : 1;
    }
  }
  return count;
}

// An inline 24bpp image, white but for the marked pixels.
struct Mark {
  int x, y;
  Rgb colour;
};
std::string Image(int width, int height, const std::vector<Mark>& marks, Rgb background = {}) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      Rgb p = background;
      for (const Mark& m : marks) {
        if (m.x == x && m.y == y) p = m.colour;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", p.b, p.g, p.r);
      row += hex;
    }
    rows += std::string(y == 0 ? "" : ", ") + "\"" + row + "\"";
  }
  return R"({"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "format": "24bpp", "rows": [)" + rows + "]}";
}

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// A photograph printed to the paper's edges: on Letter at 600 dpi the paper is device
// [-100, -100, 5000, 6500), and each pixel of a 51 x 66 image covers 100 x 100 device pixels.
// Its first row and column lie off the printable area and print nothing; the marks inside
// print where the document puts them, up to the printable area's last column and row.
TEST(PageEdge, AFullBleedImagePrintsItsVisiblePartWhereTheDocumentPutsIt) {
  VQ_REQUIRE_INTERPRETER();
  const std::vector<Mark> marks = {{0, 0, kGreen}, {1, 1, kBlue},   {2, 2, kBlack}, {49, 30, kRed},
                                   {30, 64, kRed}, {0, 40, kGreen}, {20, 0, kGreen}};
  for (const char* colour : {"", R"(, "dmColor": 1)"}) {
    const bool mono = *colour != '\0';
    SCOPED_TRACE(mono ? "monochrome page, drawn by the host" : "colour page, drawn in VQ-GL/2");
    const std::string job =
        std::string(R"({"format": 1, "devmode": {"public": {"dmPaperSize": 1)") + colour +
        R"(}}, "pages": [{"calls": [
        {"call": "StretchBlt", "target": [-100, -100, 5000, 6500], "source": )" +
        Image(51, 66, marks) + "}]}]}";
    const auto printed = Interpret(PlayToStream(job), kDpi);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    const Sheet& sheet = printed.sheets[0];
    const Box blue = OnSheet({0, 0, 100, 100});
    const Box black = OnSheet({100, 100, 200, 200});
    const Box right = OnSheet({4800, 2900, 4900, 3000});
    const Box bottom = OnSheet({2900, 6300, 3000, 6400});
    if (mono) {
      // Halftoned grey: only where the ink lies counts.
      for (const Box& b : {blue, black, right, bottom}) {
        EXPECT_GT(sheet.Inked(b), b.Width() * b.Height() / 4) << b;
      }
      EXPECT_EQ(InkedOutside(sheet, {blue, black, right, bottom}), 0);
      continue;
    }
    ExpectWithinAPixel(ColourBounds(sheet, kBlue), blue);
    ExpectWithinAPixel(ColourBounds(sheet, kBlack), black);
    const Box red = ColourBounds(sheet, kRed);
    ExpectWithinAPixel(red, {bottom.left, right.top, right.right, bottom.bottom});
    EXPECT_EQ(sheet.Inked(red), right.Width() * right.Height() + bottom.Width() * bottom.Height());
    EXPECT_TRUE(ColourBounds(sheet, kGreen).Empty()) << ColourBounds(sheet, kGreen);
  }
}

// An unscaled copy over the page's top-left corner: the part off the printable area does not
// print, the rest prints in place.
TEST(PageEdge, ACopyOverTheCornerPrintsOnlyItsVisiblePart) {
  VQ_REQUIRE_INTERPRETER();
  // 200 x 200 at (-50, -50): black at image [0, 40) (off the page) and [60, 100) (device
  // [10, 50)).
  std::string rows;
  for (int y = 0; y < 200; ++y) {
    std::string row;
    for (int x = 0; x < 200; x += 8) {
      unsigned byte = 0xFF;  // 1bpp: a set bit is white, a clear one black
      for (int bit = 0; bit < 8; ++bit) {
        const int px = x + bit;
        if ((px < 40 && y < 40) || (px >= 60 && px < 100 && y >= 60 && y < 100)) {
          byte &= ~(0x80u >> bit);
        }
      }
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      row += hex;
    }
    rows += std::string(y == 0 ? "" : ", ") + "\"" + row + "\"";
  }
  const std::string job = R"({"format": 1, "pages": [{"calls": [
      {"call": "CopyBits", "target": [-50, -50, 150, 150],
       "source": {"width": 200, "height": 200, "format": "1bpp", "rows": [)" +
                          rows + "]}}]}]}";
  const auto printed = Interpret(PlayToStream(job), kDpi);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  ExpectWithinAPixel(printed.sheets[0].InkBounds(), OnSheet({10, 10, 50, 50}));
}

// Two pages whose calls cross the bands' edges (rows 3300 for two bands, 2200 and 4400 for
// three, every 943 for seven), printed unbanded and in bands; the images are drawn by XOR.
std::string BandedJob(int bands, const std::string& features) {
  return R"({"format": 1, "description": {"bands": )" + std::to_string(bands) + features +
         R"(}, "pages": [{"calls": [
      {"call": "BitBlt", "target": [1000, 3296, 1008, 3304], "rop": "SRCINVERT",
       "source": )" +
         Image(8, 8, {{0, 0, kBlue}, {1, 1, kBlue}, {2, 2, kRed}}) + R"(},
      {"call": "StretchBltROP", "target": [1200, 2100, 1600, 3500], "rop": "SRCINVERT",
       "source": )" +
         Image(4, 14, {{1, 1, kBlue}, {2, 10, kRed}}) + R"(},
      {"call": "BitBlt", "target": [2000, 2750, 2040, 2950], "rop": "SRCINVERT",
       "source": )" +
         Image(40, 200, {}, kRed) + R"(},
      {"call": "FillPath", "path": "M3000 2000 H3400 V4000 H3000 Z", "brush": "#0000ff"}]},
    {"calls": [{"call": "FillPath", "path": "M1200 900 H1400 V1100 H1200 Z",
                "brush": "#000000"}]}]})";
}

// What prints the same: the sheets pixel for pixel.
void ExpectSameSheets(const std::vector<Sheet>& got, const std::vector<Sheet>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i + 1));
    ASSERT_EQ(got[i].width, expected[i].width);
    ASSERT_EQ(got[i].height, expected[i].height);
    long differ = 0;
    for (size_t p = 0; p < got[i].pixels.size(); ++p)
      differ += got[i].pixels[p] != expected[i].pixels[p];
    EXPECT_EQ(differ, 0);
  }
}

// A banded page prints each call once, whole: an image that the printer combines with the page
// by XOR, drawn twice, would vanish. A page the plug-in draws in VQ-GL/2 is not banded, so that
// each page ends on its own sheet with its own vector setup; a page the host draws is banded,
// however the bands fall.
TEST(Bands, ABandedPagePrintsAsTheSamePageUnbanded) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* name;
    std::string features;
  };
  const std::vector<Case> cases = {
      {"colour page in VQ-GL/2", ""},
      {"colour page drawn by the host",
       R"(, "features": {"GraphicsMode": "RASTERMODE", "VQColorMode": "COLOR_MODE",
           "VQPDLType": "PDL_PCL5", "VQPrinterCode": "VQRN620", "VQMaxResolution": "PDM_600DPI",
           "VQPJLEncoding": "UTF8", "TextAsBlack": "FALSE"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto whole = Interpret(PlayToStream(BandedJob(0, c.features)), kDpi);
    ASSERT_EQ(whole.sheets.size(), 2u) << whole.messages;
    EXPECT_EQ(whole.messages, "");
    // The XOR images print over white paper, and nothing else does; the page's second sheet
    // has its square.
    const Sheet& first = whole.sheets[0];
    const std::vector<Box> drawn = {
        OnSheet({1000, 3296, 1008, 3304}), OnSheet({1200, 2100, 1600, 3500}),
        OnSheet({2000, 2750, 2040, 2950}), OnSheet({3000, 2000, 3400, 4000})};
    for (const Box& b : drawn) EXPECT_GT(first.Inked(b), 0) << b;
    // Whole, up to the vector fill's edges, which may round by a pixel.
    for (const Box& b : {drawn[2], drawn[3]}) {
      EXPECT_GE(first.Inked(b), (b.Width() - 1) * (b.Height() - 1)) << b;
    }
    EXPECT_EQ(InkedOutside(first, drawn), 0);
    const Box square = OnSheet({1200, 900, 1400, 1100});
    ExpectWithinAPixel(whole.sheets[1].InkBounds(), square);
    for (int bands : {2, 3, 7}) {
      SCOPED_TRACE(std::to_string(bands) + " bands");
      const auto banded = Interpret(PlayToStream(BandedJob(bands, c.features)), kDpi);
      EXPECT_EQ(banded.messages, "");
      ExpectSameSheets(banded.sheets, whole.sheets);
    }
  }
}

}  // namespace
}  // namespace vq::host
