// What prints, as the reference interpreter prints the stream: a job's device pixel (x, y) lands
// at the printable origin plus (x, y), for what the host draws as raster and what the plug-in
// draws in VQ-GL/2 alike, on every paper of the default description, in portrait and landscape;
// and the host's raster prints what the host drew whatever state the plug-in left the printer
// in.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/PclInterpreter.h"
#include "jobfile.h"
#include "player.h"
#include "printed_fixture.h"
#include "render/PageImage.h"

namespace vq::host {
namespace {

using vq::testing::Box;
using vq::testing::Interpret;
using vq::testing::Rgb;
using vq::testing::Sheet;

constexpr int kMargin = 100;  // the default description's margins, device pixels

// A device rectangle [left, top, right, bottom) as it lies on the sheet the interpreter
// prints: the sheet is the paper in portrait, and a landscape page lies on it turned a quarter
// to the left (its top along the paper's left edge).
Box OnSheet(const Box& device, bool landscape, const Sheet& sheet) {
  if (!landscape) {
    return {device.left + kMargin, device.top + kMargin, device.right + kMargin,
            device.bottom + kMargin};
  }
  return {kMargin + device.top, sheet.height - kMargin - device.right, kMargin + device.bottom,
          sheet.height - kMargin - device.left};
}

// The ink found near where `expected` should be.
Box InkNear(const Sheet& sheet, const Box& expected) {
  constexpr int kSearch = 60;
  Sheet part;
  const Box window{std::max(expected.left - kSearch, 0), std::max(expected.top - kSearch, 0),
                   std::min(expected.right + kSearch, sheet.width),
                   std::min(expected.bottom + kSearch, sheet.height)};
  part.width = window.Width();
  part.height = window.Height();
  for (int y = window.top; y < window.bottom; ++y) {
    for (int x = window.left; x < window.right; ++x) part.pixels.push_back(sheet.At(x, y));
  }
  Box found = part.InkBounds();
  if (found.Empty()) return found;
  return {found.left + window.left, found.top + window.top, found.right + window.left,
          found.bottom + window.top};
}

struct PlacementCase {
  const char* name;
  int paperSize;      // dmPaperSize
  int orientation;    // dmOrientation
  int width, height;  // the sheet at 600 dpi
  // A custom paper's size in tenths of a millimetre (0 for a form).
  int paperWidth = 0, paperLength = 0;
};

// The devmode fields of a case's paper and orientation, for a job file.
std::string PaperFields(const PlacementCase& c) {
  std::string fields = "\"dmPaperSize\": " + std::to_string(c.paperSize) +
                       ", \"dmOrientation\": " + std::to_string(c.orientation);
  if (c.paperWidth > 0) {
    fields += ", \"dmPaperWidth\": " + std::to_string(c.paperWidth) +
              ", \"dmPaperLength\": " + std::to_string(c.paperLength);
  }
  return fields;
}

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Squares: the plug-in's VQ-GL/2 fill and raster image, the host's raster of a Paint (which the
// plug-in leaves to the host) and a monochrome page's fill, which the host draws; one in the
// page's top-left corner, at the printable origin itself.
TEST_P(Placement, DevicePixelsPrintAtThePrintableOrigin) {
  VQ_REQUIRE_INTERPRETER();
  const PlacementCase& c = GetParam();
  const bool landscape = c.orientation == 2;
  const std::string devmode = PaperFields(c);
  const std::string colourJob = R"({"format": 1, "devmode": {"public": {)" + devmode +
                                R"(}}, "pages": [{"calls": [
      {"call": "FillPath", "path": "M0 0 H40 V40 H0 Z", "brush": "#000000"},
      {"call": "FillPath", "path": "M1200 900 H1400 V1100 H1200 Z", "brush": "#000000"},
      {"call": "Paint", "clip": {"rects": [[1600, 900, 1800, 1100]]}, "brush": "#000000"},
      {"call": "StretchBlt", "target": [2000, 900, 2200, 1100], "sourceRect": [0, 0, 2, 2],
       "source": {"width": 2, "height": 2, "format": "24bpp", "rows": ["000000000000", "000000000000"]}}]}]})";
  const std::string monoJob = R"({"format": 1, "devmode": {"public": {)" + devmode +
                              R"(, "dmColor": 1}}, "pages": [{"calls": [
      {"call": "FillPath", "path": "M0 0 H40 V40 H0 Z", "brush": "#000000"},
      {"call": "FillPath", "path": "M1200 900 H1400 V1100 H1200 Z", "brush": "#000000"}]}]})";

  for (const std::string* job : {&colourJob, &monoJob}) {
    SCOPED_TRACE(job == &colourJob ? "colour vector page" : "monochrome page");
    const auto printed = Interpret(PlayToStream(*job), 600);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    const Sheet& sheet = printed.sheets[0];
    EXPECT_EQ(sheet.width, c.width);
    EXPECT_EQ(sheet.height, c.height);
    std::vector<Box> boxes = {{0, 0, 40, 40}, {1200, 900, 1400, 1100}};
    if (job == &colourJob) {
      boxes.push_back({1600, 900, 1800, 1100});
      boxes.push_back({2000, 900, 2200, 1100});
    }
    for (const Box& device : boxes) {
      const Box expected = OnSheet(device, landscape, sheet);
      ExpectWithinAPixel(InkNear(sheet, expected), expected);
    }
    // Nothing else: the squares (and the vector fill's edge pixels) are all the ink.
    long inked = 0;
    for (const Box& device : boxes) {
      const Box b = OnSheet(device, landscape, sheet);
      inked += sheet.Inked({b.left - 1, b.top - 1, b.right + 1, b.bottom + 1});
    }
    EXPECT_EQ(sheet.Inked(), inked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DefaultPapers, Placement,
    ::testing::Values(PlacementCase{"LetterPortrait", 1, 1, 5100, 6600},
                      PlacementCase{"LetterLandscape", 1, 2, 5100, 6600},
                      PlacementCase{"A4Portrait", 9, 1, 4960, 7014},
                      PlacementCase{"A4Landscape", 9, 2, 4960, 7014},
                      PlacementCase{"LegalPortrait", 5, 1, 5100, 8400},
                      PlacementCase{"Envelope10Landscape", 20, 2, 2474, 5700},
                      PlacementCase{"EnvelopeDLPortrait", 27, 1, 2598, 5196},
                      PlacementCase{"Custom200x300Portrait", 256, 1, 4724, 7087, 2000, 3000},
                      PlacementCase{"Custom200x300Landscape", 256, 2, 4724, 7087, 2000, 3000},
                      PlacementCase{"Custom102x152Portrait", 256, 1, 2409, 3591, 1020, 1520}),
    [](const auto& info) { return std::string(info.param.name); });

// The plug-in's VQ-GL/2 fill and the host's raster of the same rectangle on one page cover the
// same pixels, to one pixel: a red fill under a black Paint shows no red beyond that.
TEST_P(Placement, HostRasterAndVectorFillOfOneRectangleCoincide) {
  VQ_REQUIRE_INTERPRETER();
  const PlacementCase& c = GetParam();
  const std::string job = R"({"format": 1, "devmode": {"public": {)" + PaperFields(c) +
                          R"(}}, "pages": [{"calls": [
      {"call": "FillPath", "path": "M1000 700 H1600 V1300 H1000 Z", "brush": "#ff0000"},
      {"call": "Paint", "clip": {"rects": [[1000, 700, 1600, 1300]]}, "brush": "#000000"}]}]})";
  const auto printed = Interpret(PlayToStream(job), 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  const Sheet& sheet = printed.sheets[0];
  const Box black = OnSheet({1000, 700, 1600, 1300}, c.orientation == 2, sheet);
  const long red = sheet.Count(sheet.All(), [](const Rgb& p) { return p.r > 128 && p.g < 128; });
  const long redOutside = red - sheet.Count({black.left, black.top, black.right, black.bottom},
                                            [](const Rgb& p) { return p.r > 128 && p.g < 128; });
  // One pixel all round the 600 x 600 square at most.
  EXPECT_LE(redOutside, 4 * 602);
  EXPECT_EQ(sheet.Count(black, [](const Rgb& p) { return p.r > 128 && p.g < 128; }), 0);
  ExpectWithinAPixel(sheet.InkBounds(), black);
}

// Both sides of a duplex sheet print at the printable origin, bound on the long or the short
// edge, in portrait and landscape, on Letter and on custom paper: the printer mirrors the
// registration on the back, and each page registers its own side.
TEST(Placement, BothSidesOfADuplexSheetPrintAtThePrintableOrigin) {
  VQ_REQUIRE_INTERPRETER();
  const std::string custom = R"(, "dmPaperSize": 256, "dmPaperWidth": 2000, "dmPaperLength": 3000)";
  for (const std::string& paper : {std::string(), custom}) {
    for (const int orientation : {1, 2}) {
      for (const int duplex : {2, 3}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation) + ", duplex " +
                     std::to_string(duplex) + (paper.empty() ? ", Letter" : ", custom paper"));
        const std::string page = R"({"calls": [
          {"call": "FillPath", "path": "M0 0 H40 V40 H0 Z", "brush": "#000000"},
          {"call": "Paint", "clip": {"rects": [[1200, 900, 1400, 1100]]}, "brush": "#000000"}]})";
        const std::string job = R"({"format": 1, "devmode": {"public": {"dmOrientation": )" +
                                std::to_string(orientation) +
                                ", \"dmDuplex\": " + std::to_string(duplex) + paper +
                                R"(}}, "pages": [)" + page + "," + page + "," + page + "]}";
        const auto printed = Interpret(PlayToStream(job), 600);
        ASSERT_EQ(printed.sheets.size(), 3u) << printed.messages;
        for (const Sheet& sheet : printed.sheets) {
          EXPECT_EQ(sheet.width, paper.empty() ? 5100 : 4724);
          for (const Box& device : {Box{0, 0, 40, 40}, Box{1200, 900, 1400, 1100}}) {
            const Box expected = OnSheet(device, orientation == 2, sheet);
            ExpectWithinAPixel(InkNear(sheet, expected), expected);
          }
        }
      }
    }
  }
}

// The job test of a 200 x 300 mm custom paper prints on a sheet of that size: vector squares
// at the printable area's near and far corners and a square of the host's raster, each where
// its device pixels say, and nothing else.
TEST(Placement, TheCustomPaperJobPrintsOnASheetOfItsSize) {
  VQ_REQUIRE_INTERPRETER();
  const std::string path = std::string(VQ_TEST_SOURCE_DIR) + "/jobs/custom-paper-200x300.json";
  const JobOutput output = PlayJob(LoadJobFile(path), VQ_PLUGIN_MODULE);
  const auto& bytes = output.stream.bytes();
  const auto printed = Interpret(std::string(bytes.begin(), bytes.end()), 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  const Sheet& sheet = printed.sheets[0];
  EXPECT_EQ(sheet.width, 4724);
  EXPECT_EQ(sheet.height, 7087);
  const Box boxes[] = {{0, 0, 40, 40}, {4324, 6686, 4484, 6846}, {1200, 900, 1260, 960}};
  long inked = 0;
  for (const Box& device : boxes) {
    const Box expected = OnSheet(device, false, sheet);
    ExpectWithinAPixel(InkNear(sheet, expected), expected);
    inked +=
        sheet.Inked({expected.left - 1, expected.top - 1, expected.right + 1, expected.bottom + 1});
  }
  EXPECT_EQ(sheet.Inked(), inked);
}

// A description whose commands leave the printer's cursor origin away from the printable
// origin says where it lies, and the host takes it off every position it sends.
TEST(Placement, TheHostTakesTheDescriptionsCursorOriginOffEveryPosition) {
  VQ_REQUIRE_INTERPRETER();
  // Letter with the printer's own top margin of 0 and no registration: its cursor origin lies
  // 50 pixels right of and 100 up from the printable origin.
  const std::string job = R"({"format": 1, "description": {"cursorOrigin": {"x": 50, "y": -100},
      "options": {"PaperSize": {"devmode": "dmPaperSize", "order": "docSetup.12",
        "options": {"LETTER": {"value": 1, "command": "\u001b&l2A\u001b&l0E",
                               "paper": [2159, 2794]}}}}},
    "devmode": {"public": {"dmColor": 1}},
    "pages": [{"calls": [
      {"call": "FillPath", "path": "M1200 900 H1400 V1100 H1200 Z", "brush": "#000000"}]}]})";
  const auto printed = Interpret(PlayToStream(job), 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  const Box expected = OnSheet({1200, 900, 1400, 1100}, false, printed.sheets[0]);
  ExpectWithinAPixel(InkNear(printed.sheets[0], expected), expected);
}

// The description of a colour printer that prints raster rather than vectors: the host draws
// the whole page.
constexpr char kRasterColourFeatures[] = R"("features": {"GraphicsMode": "RASTERMODE",
    "VQColorMode": "COLOR_MODE", "VQPDLType": "PDL_PCL5", "VQPrinterCode": "VQRN620",
    "VQMaxResolution": "PDM_600DPI", "VQPJLEncoding": "UTF8", "TextAsBlack": "FALSE"})";

struct Patch {
  Box box;     // device pixels
  Rgb colour;  // what every pixel of it must print as
};

struct HostStateCase {
  const char* name;
  std::string description;  // the description section's members
  std::string calls;
  std::vector<Patch> patches;
};

void PrintTo(const HostStateCase& c, std::ostream* os) { *os << c.name; }

class HostRaster : public ::testing::TestWithParam<HostStateCase> {};

TEST_P(HostRaster, PrintsWhatTheHostDrewWhateverThePageLeft) {
  VQ_REQUIRE_INTERPRETER();
  const HostStateCase& c = GetParam();
  const std::string job = R"({"format": 1, "description": {)" + c.description +
                          R"(}, "pages": [{"calls": [)" + c.calls + "]}]}";
  const auto printed = Interpret(PlayToStream(job), 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  const Sheet& sheet = printed.sheets[0];
  for (const Patch& patch : c.patches) {
    const Box b = OnSheet(patch.box, false, sheet);
    const long wrong = sheet.Count(b, [&](const Rgb& p) {
      return std::abs(p.r - patch.colour.r) > 40 || std::abs(p.g - patch.colour.g) > 40 ||
             std::abs(p.b - patch.colour.b) > 40;
    });
    EXPECT_EQ(wrong, 0) << patch.box << " should print as " << int{patch.colour.r} << ","
                        << int{patch.colour.g} << "," << int{patch.colour.b};
  }
}

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRaster,
    ::testing::Values(
        // White rows between two shapes of one block stay white in 24-bit colour.
        HostStateCase{
            "WhiteRowsBetweenShapesStayWhite",
            kRasterColourFeatures,
            R"({"call": "FillPath", "path": "M100 100 H300 V200 H100 Z", "brush": "#0000ff"},
                         {"call": "FillPath", "path": "M100 400 H300 V420 H100 Z", "brush": "#000000"})",
            {{{100, 100, 300, 200}, kBlue},
             {{100, 202, 300, 398}, kWhite},
             {{100, 400, 300, 420}, kBlack}}},
        // Red text leaves its foreground selected; the host's black line after it is black.
        HostStateCase{
            "TheTextColourDoesNotColourTheHostsRaster",
            "",
            R"({"call": "TextOut", "text": "Red", "font": {"face": "DejaVu Sans", "height": 60},
                          "origin": [100, 200], "foreground": "#ff0000"},
                         {"call": "Paint", "clip": {"rects": [[100, 400, 500, 420]]}, "brush": "#000000"})",
            {{{100, 400, 500, 420}, kBlack}}},
        // A small image scaled up leaves its raster height and destination size; the host's
        // Paint after it prints whole.
        HostStateCase{
            "AScaledImageDoesNotCutTheHostsRaster",
            "",
            R"({"call": "StretchBlt", "target": [100, 100, 500, 500], "sourceRect": [0, 0, 4, 4],
                          "source": {"width": 4, "height": 4, "format": "24bpp",
                                     "rows": ["0000ff0000ff0000ff0000ff", "0000ff0000ff0000ff0000ff",
                                              "0000ff0000ff0000ff0000ff", "0000ff0000ff0000ff0000ff"]}},
                         {"call": "Paint", "clip": {"rects": [[600, 100, 700, 200]]}, "brush": "#000000"})",
            {{{100, 100, 500, 500}, kRed}, {{600, 100, 700, 200}, kBlack}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Text the host draws on a vector page prints in its own colours over the plug-in's drawing:
// white text on a navy fill shows white, red cross-hatched text shows red lines and never the
// plug-in's hatch colour; as downloaded fonts and as graphics (dmTTOption 1) alike.
TEST(HostRaster, TextOnAVectorPagePrintsInItsOwnColours) {
  VQ_REQUIRE_INTERPRETER();
  for (const char* devmode : {"{}", R"({"public": {"dmTTOption": 1}})"}) {
    SCOPED_TRACE(devmode);
    const std::string job = R"({"format": 1, "devmode": )" + std::string(devmode) +
                            R"(, "pages": [{"calls": [
      {"call": "FillPath", "path": "M100 100 H1300 V400 H100 Z", "brush": "#000080"},
      {"call": "TextOut", "text": "White", "font": {"face": "DejaVu Sans", "height": 200},
       "origin": [150, 350], "foreground": "#ffffff"},
      {"call": "FillPath", "path": "M100 600 H500 V700 H100 Z",
       "brush": {"hatch": "cross", "colour": "#ffff00"}},
      {"call": "TextOut", "text": "Hatched", "font": {"face": "DejaVu Sans", "height": 200},
       "origin": [100, 1000], "foreground": {"hatch": "cross", "colour": "#ff0000"}}]}]})";
    const auto printed = Interpret(PlayToStream(job), 600);
    ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
    EXPECT_EQ(printed.messages, "");
    const Sheet& sheet = printed.sheets[0];
    const auto white = [](const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    const auto navy = [](const Rgb& p) { return p.r < 60 && p.g < 60 && p.b > 80; };
    const Box fill = OnSheet({110, 110, 1290, 390}, false, sheet);
    // The glyphs' strokes cover a good part of the fill; the rest stays navy.
    EXPECT_GT(sheet.Count(fill, white), 20000);
    EXPECT_GT(sheet.Count(fill, navy), 150000);
    const Box text = OnSheet({100, 800, 1300, 1060}, false, sheet);
    const auto red = [](const Rgb& p) { return p.r > 180 && p.g < 80 && p.b < 80; };
    const auto yellow = [](const Rgb& p) { return p.r > 180 && p.g > 180 && p.b < 80; };
    EXPECT_GT(sheet.Count(text, red), 2000);
    EXPECT_EQ(sheet.Count(text, yellow), 0);
  }
}

// Every job of the job tests that prints is read by the printer without a complaint; where the
// host draws a whole page (no VQ-GL/2 on it), the sheet is the host's picture of the page,
// placed at the printable origin, within 1 % of its inked pixels.
TEST(PrintedJobs, EveryJobTestPrintsWithoutAMessageAndAsTheHostDrewIt) {
  VQ_REQUIRE_INTERPRETER();
  const std::filesystem::path dir = std::filesystem::path(VQ_TEST_SOURCE_DIR) / "jobs";
  const std::string scratch = ::testing::TempDir() + "printed-" + std::to_string(getpid());
  int printed = 0, compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::filesystem::path exit = entry.path();
    exit.replace_extension(".exit");
    if (std::filesystem::exists(exit)) continue;  // a job that must fail
    SCOPED_TRACE(entry.path().filename().string());
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    // vqprint plays it as the job tests do, private devmode fields by name and all; with the
    // host's page pictures when they are wanted.
    const std::string out = scratch + "/job.prn";
    const auto run = [&](bool pictures) {
      const std::string command =
          "cd '" + dir.string() + "' && '" + VQ_VQPRINT + "' run '" +
          entry.path().filename().string() + "' -o '" + out + "'" +
          (pictures ? " --page-images '" + scratch + "/pages'" : std::string()) +
          " >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0);
      std::ifstream in(out, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string stream = run(false);
    const auto result = Interpret(stream, 100);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.messages, "");
    EXPECT_FALSE(result.sheets.empty());
    ++printed;
    if (stream.find("\x1b%1B") != std::string::npos || stream.find("\x1b%0B") != std::string::npos)
      continue;  // the plug-in draws on its pages too
    // The host's pictures of the pages it drew on.
    const std::string pictured = run(true);
    std::vector<std::pair<size_t, render::PageImage>> drawnPages;
    for (size_t page = 0; page < result.sheets.size(); ++page) {
      const std::string png = scratch + "/pages/page-" + std::to_string(page + 1) + ".png";
      if (!std::filesystem::exists(png)) continue;
      std::ifstream file(png, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
      render::PageImage drawn;
      std::string error;
      // A picture past the decoder's size limit (a 1200-dpi sheet) is left out.
      if (!render::DecodePng(bytes, 3, &drawn, &error)) continue;
      bool inked = false;
      for (int y = 0; y < drawn.height && !inked; ++y) {
        for (int x = 0; x < drawn.width && !inked; ++x) {
          const BYTE* p = drawn.At(x, y);
          inked = Rgb{p[0], p[1], p[2]}.Inked();
        }
      }
      if (inked) drawnPages.emplace_back(page, std::move(drawn));
    }
    if (drawnPages.empty()) continue;
    // Those pages at the device resolution, pixel for pixel.
    const JobSpec job = LoadJobFile(entry.path().string());
    const auto exact = Interpret(pictured, static_cast<int>(job.description.resolution));
    ASSERT_EQ(exact.sheets.size(), result.sheets.size());
    for (const auto& [page, drawn] : drawnPages) {
      const Sheet& sheet = exact.sheets[page];
      const LONG left = job.description.margins.left, top = job.description.margins.top;
      long inked = 0, differing = 0;
      for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
          const BYTE* p = drawn.At(x, y);
          const bool host = Rgb{p[0], p[1], p[2]}.Inked();
          const int sx = x + left, sy = y + top;
          const bool paper = sx < sheet.width && sy < sheet.height && sheet.At(sx, sy).Inked();
          inked += host;
          differing += host != paper;
        }
      }
      std::printf("%s page %zu: %ld inked pixels drawn, %ld differ on paper\n",
                  entry.path().filename().string().c_str(), page + 1, inked, differing);
      EXPECT_LE(differing, inked / 100) << "page " << page + 1;
      ++compared;
    }
  }
  std::filesystem::remove_all(scratch);
  EXPECT_GT(printed, 10);
  EXPECT_GT(compared, 0);
}
}  // namespace
}  // namespace vq::host
