// CMYK and ICC-based colour of a PDF page as a colour-managed reader shows it: the host's
// picture of a colour page beside Ghostscript's rendering of the same page, which converts
// DeviceCMYK through its CMYK profile and ICC-based colour through the document's profile.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ColourManagement.h"
#include "PdfDocument.h"
#include "PdfFixture.h"
#include "PdfPrint.h"
#include "common/PclInterpreter.h"
#include "hostfunctions.h"

namespace vq::input {
namespace {

using testing::PdfPageSource;
using testing::PdfText;
using testing::ReadFile;
using testing::ScratchPath;
using testing::Stream;
using testing::WriteFile;

// A colour job at 300 dpi with no unprintable margins, printed as raster so that the host
// draws the whole page and its picture is the page.
constexpr char kColourJob[] = R"({
  "description": {"resolution": 300, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0},
                  "features": {"GraphicsMode": "RASTERMODE"}},
  "devmode": {"public": {"dmColor": 2}}
})";
constexpr int kDpi = 300;
constexpr int kBlock = 4;

constexpr char kProfiles[] = "/usr/share/color/icc/ghostscript/";

using Sheet = vq::testing::Sheet;

// PSNR of the means of 4 x 4 blocks of the two pictures, over red, green and blue.
double BlockPsnr(const Sheet& a, const Sheet& b) {
  double squares = 0;
  long count = 0;
  for (int by = 0; by + kBlock <= std::min(a.height, b.height); by += kBlock) {
    for (int bx = 0; bx + kBlock <= std::min(a.width, b.width); bx += kBlock) {
      double sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x) {
          const auto& pa = a.At(x, y);
          const auto& pb = b.At(x, y);
          sa[0] += pa.r, sa[1] += pa.g, sa[2] += pa.b;
          sb[0] += pb.r, sb[1] += pb.g, sb[2] += pb.b;
        }
      }
      for (int c = 0; c < 3; ++c) {
        const double d = (sa[c] - sb[c]) / (kBlock * kBlock);
        squares += d * d;
        ++count;
      }
    }
  }
  const double mse = count == 0 ? 0 : squares / static_cast<double>(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Ghostscript's rendering of the document's first page; ran is false where it is missing.
struct Rendering {
  bool ran = false;
  Sheet sheet;
};

Rendering GhostscriptRendering(const std::string& pdf) {
  Rendering rendering;
  const std::string output = ScratchPath("gs.ppm");
  const std::string outputArg = "-sOutputFile=" + output;
  const std::string resolution = "-r" + std::to_string(kDpi);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execlp("gs", "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw",
           resolution.c_str(), outputArg.c_str(), pdf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 127) {
    return rendering;
  }
  rendering.ran = vq::testing::detail::ReadPpm(output, rendering.sheet);
  std::filesystem::remove(output);
  return rendering;
}

// The host's picture of the page printed in colour.
Sheet HostPicture(const std::string& pdf, std::vector<std::string>& messages) {
  const std::string jobFile = WriteFile("job.json", kColourJob);
  host::render::PageImages images;
  host::SetPageImages(&images);
  PrintRequest request;
  request.document = pdf;
  request.jobFile = jobFile;
  request.modulePath = VQ_PLUGIN_MODULE;
  request.quiet = true;
  request.message = [&](const std::string& line) { messages.push_back(line); };
  try {
    PrintDocument(request);
  } catch (...) {
    host::SetPageImages(nullptr);
    throw;
  }
  host::SetPageImages(nullptr);
  Sheet sheet;
  if (images.pages().empty()) return sheet;
  const host::render::PageImage& page = images.pages().begin()->second;
  if (page.channels != 3) return sheet;
  sheet.width = page.width;
  sheet.height = page.height;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const BYTE* p = page.At(x, y);
      sheet.pixels.push_back({p[0], p[1], p[2]});
    }
  }
  return sheet;
}

// With VQ_FIDELITY_DIR set, both pictures go there to look at.
void KeepPictures(const std::string& name, const Sheet& host, const Sheet& reference) {
  const char* dir = std::getenv("VQ_FIDELITY_DIR");
  if (dir == nullptr) return;
  vq::testing::WritePpm(host, std::string(dir) + "/" + name + ".host.ppm");
  vq::testing::WritePpm(reference, std::string(dir) + "/" + name + ".gs.ppm");
}

// Pages of 2 x 2 inches: 600 x 600 pixels at 300 dpi.
PdfPageSource Small(std::string content, std::string resources = "<< >>") {
  PdfPageSource page{std::move(content), std::move(resources)};
  page.mediaBox = "0 0 144 144";
  return page;
}

std::string Hex(const std::vector<int>& bytes) {
  std::string hex;
  for (int b : bytes) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b & 0xFF);
    hex += text;
  }
  return hex + ">";
}

// Rectangles of 24 x 24 points in rows of six, one a colour, set with `op`.
std::string Swatches(const std::vector<std::string>& colours, const std::string& op, int top) {
  std::string content;
  for (size_t i = 0; i < colours.size(); ++i) {
    const int x = 0 + static_cast<int>(i % 6) * 24;
    const int y = top - static_cast<int>(i / 6 + 1) * 24;
    content +=
        colours[i] + " " + op + " " + std::to_string(x) + " " + std::to_string(y) + " 24 24 re f ";
  }
  return content;
}

const std::vector<std::string> kCmykColours = {
    "1 0 0 0",       "0 1 0 0",       "0 0 1 0",       "0 0 0 1",         "1 1 0 0",
    "0 1 1 0",       "1 0 1 0",       "0.5 0 0 0",     "0 0.5 0 0",       "0 0 0.5 0",
    "0 0 0 0.5",     "0.6 0.4 0.4 1", "0.2 0.6 0.9 0", "0.7 0.1 0.3 0.2", "0.1 0.9 0.2 0.4",
    "0.3 0.3 0.3 0", "0.9 0.6 0 0.1", "0 0.25 0.9 0"};

// A 6 x 2 image of 4 channels, the channels' values spread.
std::string CmykImage() {
  std::vector<int> bytes;
  for (int i = 0; i < 12; ++i) {
    bytes.insert(bytes.end(), {(i * 60) % 256, (i * 97 + 40) % 256, (i * 23 + 200) % 256,
                               i % 3 == 0 ? 0 : (i * 31) % 128});
  }
  return Hex(bytes);
}

std::string RgbImage() {
  std::vector<int> bytes;
  for (int i = 0; i < 12; ++i) {
    bytes.insert(bytes.end(), {(i * 60) % 256, (i * 97 + 40) % 256, (i * 23 + 200) % 256});
  }
  return Hex(bytes);
}

const std::string kCmykShading =
    "/Sh << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 144 0] /Function << "
    "/FunctionType 2 /Domain [0 1] /C0 [1 0 0.2 0] /C1 [0 0.9 0.8 0.1] /N 1 >> >>";

std::string ProfileStream(const std::string& file, int channels, const std::string& alternate) {
  return Stream("/N " + std::to_string(channels) + " /Alternate /" + alternate,
                ReadFile(std::string(kProfiles) + file));
}

struct ColourCase {
  const char* name;
  PdfPageSource page;
  std::vector<std::string> objects = {};
  std::vector<std::string> profiles = {};  // files the page needs from kProfiles
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

std::vector<ColourCase> Cases() {
  return {
      ColourCase{"DeviceCmykFills", Small(Swatches(kCmykColours, "k", 144))},
      ColourCase{"DeviceCmykImageAndShading",
                 Small("q 144 0 0 60 0 84 cm BI /W 6 /H 2 /CS /CMYK /BPC 8 /F /AHx ID " +
                           CmykImage() + " EI Q q 0 0 144 80 re W n /Sh sh Q",
                       "<< /Shading << " + kCmykShading + " >> >>")},
      // Spot colour and a palette over CMYK: their colour is CMYK in the end.
      ColourCase{
          "SeparationAndIndexedOverCmyk",
          Small("/Spot cs 1 sc 0 96 72 48 re f 0.4 sc 72 96 72 48 re f "
                "/Pal cs 2 sc 0 72 144 24 re f "
                "q 144 0 0 12 0 60 cm BI /W 4 /H 1 /CS /Spot /BPC 8 /F /AHx ID 00508CFF> EI Q "
                "q 144 0 0 60 0 0 cm BI /W 3 /H 1 /CS /Pal /BPC 8 /F /AHx ID 000102> EI Q",
                "<< /ColorSpace << /Spot [/Separation /Orange /DeviceCMYK << "
                "/FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >>] "
                "/Pal [/Indexed /DeviceCMYK 2 <FF000000 00FF0000 20204010>] >> >>")},
      // The document's own CMYK profile, not the machine's: Ghostscript's PostScript-style
      // profile prints far brighter than its press profile.
      ColourCase{"IccBasedCmyk",
                 Small(Swatches(kCmykColours, "sc", 144).insert(0, "/P cs ") +
                           "q 144 0 0 36 0 0 cm /Img Do Q",
                       "<< /ColorSpace << /P [/ICCBased 3 0 R] >> /XObject << /Img 4 0 R >> >>"),
                 {ProfileStream("ps_cmyk.icc", 4, "DeviceCMYK"),
                  Stream("/Type /XObject /Subtype /Image /Width 6 /Height 2 /ColorSpace "
                         "[/ICCBased 3 0 R] /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                         CmykImage())},
                 {"ps_cmyk.icc"}},
      // A CMYK image with a soft mask of its own (that shows its left half), and CMYK drawing
      // under a soft mask, which MuPDF's own draw device draws.
      ColourCase{"DeviceCmykUnderSoftMasks",
                 Small("q 144 0 0 72 0 72 cm /Img Do Q /SM gs " +
                           Swatches({kCmykColours.begin(), kCmykColours.begin() + 6}, "k", 72) +
                           " q 72 0 0 36 72 0 cm BI /W 6 /H 2 /CS /CMYK /BPC 8 /F /AHx ID " +
                           CmykImage() + " EI Q",
                       "<< /XObject << /Img 3 0 R >> /ExtGState << /SM << /SMask << /S "
                       "/Luminosity /G 5 0 R >> >> >> >>"),
                 {Stream("/Type /XObject /Subtype /Image /Width 6 /Height 2 /ColorSpace "
                         "/DeviceCMYK /BitsPerComponent 8 /Filter /ASCIIHexDecode /SMask 4 0 R",
                         CmykImage()),
                  Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                         "/DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                         "FF00>"),
                  Stream("/Type /XObject /Subtype /Form /BBox [0 0 144 144] /Group << /S "
                         "/Transparency /CS /DeviceGray >>",
                         "1 g 0 0 144 72 re f")}},
      // Wide-gamut RGB through its profile: saturated colours come out as sRGB shows them.
      ColourCase{
          "IccBasedRgb",
          Small(Swatches({"0 1 0", "1 0 0", "0 0 1", "0.2 0.8 0.4", "0.5 0.5 0.5", "0.9 0.7 0.1"},
                         "sc", 144)
                        .insert(0, "/P cs ") +
                    "q 144 0 0 60 0 0 cm BI /W 6 /H 2 /CS /P /BPC 8 /F /AHx ID " + RgbImage() +
                    " EI Q",
                "<< /ColorSpace << /P [/ICCBased 3 0 R] >> >>"),
          {ProfileStream("a98.icc", 3, "DeviceRGB")},
          {"a98.icc"}},
  };
}

class ColourManaged : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourManaged, PageMatchesGhostscript) {
  const ColourCase& c = GetParam();
  if (DeviceCmykProfilePath().empty()) GTEST_SKIP() << DocumentColours::NoProfileMessage();
  for (const std::string& file : c.profiles) {
    if (access((std::string(kProfiles) + file).c_str(), R_OK) != 0) {
      GTEST_SKIP() << "the profile " << kProfiles << file << " is not installed";
    }
  }
  const std::string pdf = WriteFile("page.pdf", PdfText({c.page}, c.objects));
  const Rendering reference = GhostscriptRendering(pdf);
  if (!reference.ran) GTEST_SKIP() << "Ghostscript (gs) is not installed";

  std::vector<std::string> messages;
  const Sheet host = HostPicture(pdf, messages);
  for (const std::string& line : messages) ADD_FAILURE() << line;
  ASSERT_EQ(host.width, reference.sheet.width);
  ASSERT_EQ(host.height, reference.sheet.height);
  KeepPictures(c.name, host, reference.sheet);
  const double psnr = BlockPsnr(host, reference.sheet);
  RecordProperty("psnr", std::to_string(psnr));
  std::printf("%s: %.1f dB against Ghostscript\n", c.name, psnr);
  EXPECT_GE(psnr, 25.0);
}

INSTANTIATE_TEST_SUITE_P(Pages, ColourManaged, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::input
