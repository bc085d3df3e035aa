// A document's picture that covers the whole paper, printed with `vqprint print` and read by
// the reference interpreter: what lies on the printable area prints where the document puts
// it, and the paper's unprintable edge stays white.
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

// A Letter page under an image that covers the paper, each of its 51 x 66 pixels 12 points
// square (100 device pixels). At 100 dpi the sheet is 850 x 1100, the printable area starts 1/6
// inch (17 pixels) in from each edge, and the image's quarters meet 25 and 33 pixels from its
// top-left corner: at (417, 550).
TEST(FullBleed, AnImageToThePapersEdgesPrintsWhereTheDocumentPutsIt) {
  VQ_REQUIRE_INTERPRETER();
  const PdfPageSource page{"q 612 0 0 792 0 0 cm BI /W 51 /H 66 /CS /RGB /BPC 8 /F /AHx ID\n" +
                           Quarters(51, 66, 25, 33) + "> EI Q"};
  const std::string pdf = WriteFile("bleed.pdf", PdfText({page}));
  const std::string out = ScratchPath("bleed.prn");
  const std::string err = ScratchPath("stderr");
  const int status =
      std::system((std::string(VQ_VQPRINT) + " print " + pdf + " -o " + out + " 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
  const auto printed = Interpret(ReadFile(out), 100);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  const auto& sheet = printed.sheets[0];
  ASSERT_EQ(sheet.width, 850);
  ASSERT_EQ(sheet.height, 1100);
  struct Probe {
    int x, y;
    Rgb colour;
  };
  constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};
  constexpr Rgb kPaper{255, 255, 255};
  const Probe probes[] = {
      // each quarter on both sides of where they meet, where a shift of the image would show
      {415, 548, kRed},
      {419, 548, kGreen},
      {415, 552, kBlue},
      {419, 552, kBlack},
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

}  // namespace
}  // namespace vq::input
