// A document's picture that covers the whole paper, printed with `vqprint print` and read by
// the reference interpreter: what lies on the printable area prints where the document puts
// it, on a sheet of the page's size, and the paper's unprintable edge stays white.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "PdfFixture.h"
#include "common/PclInterpreter.h"

namespace vq::input {
namespace {

using testing::PdfPageSource;
using testing::PdfText;
using testing::ReadFile;
using testing::ScratchPath;
using testing::WriteFile;
using vq::testing::Interpret;
using vq::testing::Rgb;

bool Near(const Rgb& p, const Rgb& colour) {
  return std::abs(p.r - colour.r) <= 60 && std::abs(p.g - colour.g) <= 60 &&
         std::abs(p.b - colour.b) <= 60;
}

// The image's hex data: `width` x `height` pixels in four quarters, red, green, blue and black,
// the left ones `splitX` pixels wide and the top ones `splitY` high.
std::string Quarters(int width, int height, int splitX, int splitY) {
  std::string hex;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool left = x < splitX, top = y < splitY;
      hex += top ? (left ? "ff0000" : "00ff00") : (left ? "0000ff" : "000000");
    }
    hex += "\n";
  }
  return hex;
}

// A Letter page under an image that covers the paper, in quarters that meet where the image
// puts them: at 100 dpi the sheet is 850 x 1100 and the printable area starts 1/6 inch (17
// pixels) in from each edge. The image's pixels are 12 points square (100 device pixels, one
// margin each), or cut by the margin: two pixels each half the page, or seven by nine.
TEST(FullBleed, AnImageToThePapersEdgesPrintsWhereTheDocumentPutsIt) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    int width, height, splitX, splitY;
  };
  for (const Case& c : {Case{51, 66, 25, 33}, Case{2, 2, 1, 1}, Case{7, 9, 3, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels");
    const PdfPageSource page{"q 612 0 0 792 0 0 cm BI /W " + std::to_string(c.width) + " /H " +
                             std::to_string(c.height) + " /CS /RGB /BPC 8 /F /AHx ID\n" +
                             Quarters(c.width, c.height, c.splitX, c.splitY) + "> EI Q"};
    const std::string pdf = WriteFile("bleed.pdf", PdfText({page}));
    const std::string out = ScratchPath("bleed.prn");
    const std::string err = ScratchPath("stderr");
    const int status = std::system(
        (std::string(VQ_VQPRINT) + " print " + pdf + " -o " + out + " 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
    const auto printed = Interpret(ReadFile(out), 100);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    const auto& sheet = printed.sheets[0];
    ASSERT_EQ(sheet.width, 850);
    ASSERT_EQ(sheet.height, 1100);
    // Where the quarters meet on the sheet.
    const int mx = static_cast<int>(850.0 * c.splitX / c.width + 0.5);
    const int my = static_cast<int>(1100.0 * c.splitY / c.height + 0.5);
    struct Probe {
      int x, y;
      Rgb colour;
    };
    constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};
    constexpr Rgb kPaper{255, 255, 255};
    const Probe probes[] = {
        // each quarter on both sides of where they meet, where a shift of the image would show
        {mx - 2, my - 2, kRed},
        {mx + 2, my - 2, kGreen},
        {mx - 2, my + 2, kBlue},
        {mx + 2, my + 2, kBlack},
        // the printable area's corners are the image's
        {18, 18, kRed},
        {815, 18, kGreen},
        {18, 1065, kBlue},
        {815, 1065, kBlack},
        // the paper's unprintable edge is not printed on
        {8, 8, kPaper},
        {8, 550, kPaper},
        {425, 8, kPaper},
    };
    for (const Probe& p : probes) {
      const Rgb& got = sheet.At(p.x, p.y);
      EXPECT_TRUE(Near(got, p.colour)) << "(" << p.x << ", " << p.y << ") prints " << int{got.r}
                                       << "," << int{got.g} << "," << int{got.b};
    }
  }
}

// Pages that are no form: one the printer takes as custom paper prints on a sheet of its own
// size, and one larger than any paper it takes is scaled to fit its largest custom paper of the
// page's proportions, with a warning. Four fills cover each page in quarters that meet at its
// middle; at 100 dpi the printable area starts 1/6 inch (16.7 pixels) in from each edge.
TEST(FullBleed, APageOfNoFormPrintsOnASheetOfItsSizeOrScaledToFit) {
  VQ_REQUIRE_INTERPRETER();
  struct Case {
    const char* name;
    int width, height;            // the page, points
    int sheetWidth, sheetHeight;  // the sheet at 100 dpi
    double scale;                 // of the page on the sheet
    bool warned;
  };
  const Case cases[] = {
      {"550 x 568 pt", 550, 568, 764, 789, 1.0, false},
      {"11 x 17 in", 792, 1224, 850, 1314, 2159.0 / 2794.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string w = std::to_string(c.width), h = std::to_string(c.height);
    const std::string halfW = std::to_string(c.width / 2.0), halfH = std::to_string(c.height / 2.0);
    const std::string quarter = " " + halfW + " " + halfH + " re f\n";
    PdfPageSource page{"1 0 0 rg 0 " + halfH + quarter + "0 1 0 rg " + halfW + " " + halfH +
                       quarter + "0 0 1 rg 0 0" + quarter + "0 0 0 rg " + halfW + " 0" + quarter};
    page.mediaBox = "0 0 " + w + " " + h;
    const std::string pdf = WriteFile("custom.pdf", PdfText({page}));
    const std::string out = ScratchPath("custom.prn");
    const std::string err = ScratchPath("stderr");
    const int status = std::system(
        (std::string(VQ_VQPRINT) + " print " + pdf + " -o " + out + " 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
    EXPECT_EQ(ReadFile(err).find("is printed at") != std::string::npos, c.warned) << ReadFile(err);
    const auto printed = Interpret(ReadFile(out), 100);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    const auto& sheet = printed.sheets[0];
    EXPECT_EQ(sheet.width, c.sheetWidth);
    EXPECT_EQ(sheet.height, c.sheetHeight);
    // The printable area is covered, and nothing beyond it (its far edges lie inside a pixel,
    // and a vector fill takes its edge pixels: two pixels there).
    const auto ink = sheet.InkBounds();
    EXPECT_NEAR(ink.left, 17, 1);
    EXPECT_NEAR(ink.top, 17, 1);
    EXPECT_NEAR(ink.right, sheet.width - 17, 2);
    EXPECT_NEAR(ink.bottom, sheet.height - 17, 2);
    // The quarters meet at the page's middle, as far in as the page is scaled.
    const int midX = static_cast<int>(c.width / 2.0 * c.scale * 100 / 72 + 0.5);
    const int midY = static_cast<int>(c.height / 2.0 * c.scale * 100 / 72 + 0.5);
    constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};
    const struct {
      int x, y;
      Rgb colour;
    } probes[] = {{midX - 3, midY - 3, kRed},
                  {midX + 3, midY - 3, kGreen},
                  {midX - 3, midY + 3, kBlue},
                  {midX + 3, midY + 3, kBlack}};
    for (const auto& p : probes) {
      const Rgb& got = sheet.At(p.x, p.y);
      EXPECT_TRUE(Near(got, p.colour)) << "(" << p.x << ", " << p.y << ") prints " << int{got.r}
                                       << "," << int{got.g} << "," << int{got.b};
    }
  }
}

}  // namespace
}  // namespace vq::input
