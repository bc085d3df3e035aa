// What the host draws of a PDF page on a monochrome job, beside MuPDF's own rendering of the
// page at the same resolution: paths, curves, clips, images, text and shadings must come out
// where and as dark as MuPDF puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "PdfFixture.h"
#include "PdfPrint.h"
#include "hostfunctions.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace vq::input {
namespace {

using testing::EmbeddedFontObjects;
using testing::PdfPageSource;
using testing::PdfText;
using testing::Stream;
using testing::WriteFile;

// A monochrome job at 300 dpi with no unprintable margins, so that the surface is the page.
constexpr char kMonochromeJob[] = R"({
  "description": {"resolution": 300, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0}},
  "devmode": {"public": {"dmColor": 1}}
})";

// The printer prints grey through a 16 x 16 halftone, so the pictures are compared as a reader
// sees them: the mean of each 16 x 16 cell of the halftone's grid.
constexpr int kCell = 16;

struct Grey {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

std::vector<double> CellMeans(const Grey& image) {
  std::vector<double> means;
  for (int cy = 0; cy < image.height; cy += kCell) {
    for (int cx = 0; cx < image.width; cx += kCell) {
      double sum = 0;
      int count = 0;
      for (int y = cy; y < std::min(cy + kCell, image.height); ++y) {
        for (int x = cx; x < std::min(cx + kCell, image.width); ++x, ++count) {
          sum += image.pixels[static_cast<size_t>(y) * image.width + x];
        }
      }
      means.push_back(sum / count);
    }
  }
  return means;
}

double Psnr(const Grey& a, const Grey& b) {
  const std::vector<double> ma = CellMeans(a), mb = CellMeans(b);
  double squares = 0;
  for (size_t i = 0; i < ma.size(); ++i) squares += (ma[i] - mb[i]) * (ma[i] - mb[i]);
  const double mse = squares / static_cast<double>(ma.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// MuPDF's rendering of the document's first page in grey, placed on the surface as the print
// places it.
Grey MuPdfRendering(const std::string& path, const PageGeometry& geometry) {
  Grey grey;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_register_document_handlers(ctx);
  fz_document* doc = fz_open_document(ctx, path.c_str());
  fz_page* page = fz_load_page(ctx, doc, 0);
  const fz_irect box{0, 0, geometry.surfaceWidth, geometry.surfaceHeight};
  fz_pixmap* pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), box, nullptr, 0);
  fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
  const fz_matrix ctm = fz_concat(fz_scale(geometry.scale, geometry.scale),
                                  fz_translate(-geometry.originX, -geometry.originY));
  fz_device* dev = fz_new_draw_device(ctx, fz_identity, pixmap);
  fz_run_page(ctx, page, dev, ctm, nullptr);
  fz_close_device(ctx, dev);
  fz_drop_device(ctx, dev);
  grey.width = fz_pixmap_width(ctx, pixmap);
  grey.height = fz_pixmap_height(ctx, pixmap);
  const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
  const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
  for (int y = 0; y < grey.height; ++y) {
    grey.pixels.insert(grey.pixels.end(), samples + y * stride, samples + y * stride + grey.width);
  }
  fz_drop_pixmap(ctx, pixmap);
  fz_drop_page(ctx, page);
  fz_drop_document(ctx, doc);
  fz_drop_context(ctx);
  return grey;
}

struct FidelityCase {
  const char* name;
  PdfPageSource page;
  std::vector<std::string> objects = {};
};

void PrintTo(const FidelityCase& c, std::ostream* os) { *os << c.name; }

// With VQ_FIDELITY_DIR set, both pictures of a page go there as PNG files to look at.
void KeepPictures(const char* name, const Grey& host, const Grey& reference) {
  const char* dir = std::getenv("VQ_FIDELITY_DIR");
  if (dir == nullptr) return;
  for (const auto& [suffix, grey] : {std::pair{"host", &host}, std::pair{"mupdf", &reference}}) {
    host::render::PageImage image;
    image.width = grey->width;
    image.height = grey->height;
    image.pixels = grey->pixels;
    std::ofstream(std::string(dir) + "/" + name + "." + suffix + ".png", std::ios::binary)
        << host::render::EncodePng(image);
  }
}

class Fidelity : public ::testing::TestWithParam<FidelityCase> {};

TEST_P(Fidelity, HostPageMatchesMuPdf) {
  const FidelityCase& c = GetParam();
  const std::string pdf = WriteFile("page.pdf", PdfText({c.page}, c.objects));
  const std::string jobFile = WriteFile("job.json", kMonochromeJob);

  host::render::PageImages images;
  host::SetPageImages(&images);
  PrintRequest request;
  request.document = pdf;
  request.jobFile = jobFile;
  request.modulePath = VQ_PLUGIN_MODULE;
  std::vector<std::string> messages;
  request.message = [&](const std::string& line) { messages.push_back(line); };
  PrintResult result;
  try {
    result = PrintDocument(request);
  } catch (...) {
    host::SetPageImages(nullptr);
    throw;
  }
  host::SetPageImages(nullptr);
  ASSERT_EQ(images.pages().size(), 1u);
  for (const std::string& line : messages) ADD_FAILURE() << line;

  PdfDocument document(pdf);
  const host::JobSpec job =
      MakeRunJob(nlohmann::ordered_json::parse(kMonochromeJob), jobFile, ".",
                 ChoosePaper(document.SizeOf(0).width, document.SizeOf(0).height));
  const PageGeometry geometry = GeometryFor(job, document.SizeOf(0));
  const host::render::PageImage& printed = images.pages().begin()->second;
  ASSERT_EQ(printed.channels, 1);
  ASSERT_EQ(printed.width, geometry.surfaceWidth);
  ASSERT_EQ(printed.height, geometry.surfaceHeight);
  const Grey host{printed.width, printed.height, printed.pixels};
  const Grey reference = MuPdfRendering(pdf, geometry);
  KeepPictures(c.name, host, reference);
  const double psnr = Psnr(host, reference);
  RecordProperty("psnr", std::to_string(psnr));
  std::printf("%s: %.1f dB\n", c.name, psnr);
  EXPECT_GE(psnr, 30.0);
}

// Pages of 2 x 2 inches: 600 x 600 pixels at 300 dpi.
PdfPageSource Small(std::string content, std::string resources = "<< >>") {
  PdfPageSource page{std::move(content), std::move(resources)};
  page.mediaBox = "0 0 144 144";
  return page;
}

// A circle of radius r around (x, y) as four Béziers.
std::string Circle(double x, double y, double r) {
  const double k = 0.5523 * r;
  char text[512];
  std::snprintf(text, sizeof text,
                "%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g "
                "%g %g c h ",
                x + r, y, x + r, y + k, x + k, y + r, x, y + r, x - k, y + r, x - r, y + k, x - r,
                y, x - r, y - k, x - k, y - r, x, y - r, x + k, y - r, x + r, y - k, x + r, y);
  return text;
}

// An 8 x 8 grey ramp, hex encoded.
std::string RampImage() {
  std::string hex;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      char byte[3];
      std::snprintf(byte, sizeof byte, "%02X", (x * 32 + y * 4) & 0xFF);
      hex += byte;
    }
  }
  return hex + ">";
}

const std::string kShading =
    "<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceGray /Coords [10 0 134 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >> "
    ">> >>";

INSTANTIATE_TEST_SUITE_P(
    Pages, Fidelity,
    ::testing::Values(
        FidelityCase{"FilledAndStrokedPaths",
                     Small("0.2 g 10 10 50 40 re f 0.6 g 70 10 60 40 re f "
                           "0 g 20 60 m 60 130 l 100 60 l 10 105 l 110 105 l h f* "
                           "0 G 6 w 1 J 1 j 110 70 m 130 130 l 120 60 l S "
                           "2 w 0 J [6 3] 0 d 10 140 m 134 140 l S")},
        FidelityCase{"Curves", Small("0.3 g " + Circle(50, 50, 35) + "f 0 G 5 w " +
                                     Circle(100, 95, 30) + "S")},
        FidelityCase{"Clips", Small("q " + Circle(72, 72, 50) + "W n 0.1 g 0 0 144 72 re f Q")},
        // A clip inside a clip: only where both are.
        FidelityCase{"NestedClips",
                     Small("q " + Circle(55, 72, 45) + "W n q " + Circle(89, 72, 45) +
                           "W n 0 g 0 0 144 144 re f Q Q q 0 0 60 30 re W n " + Circle(60, 0, 25) +
                           "W n 0.4 g 0 0 144 144 re f Q")},
        FidelityCase{"Images", Small("q 100 0 0 100 10 30 cm BI /W 8 /H 8 /CS /G /BPC 8 /F /AHx "
                                     "ID " +
                                     RampImage() +
                                     " EI Q q 0.866 0.5 -0.5 0.866 110 70 cm 30 0 0 30 0 0 cm BI "
                                     "/W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 00FF8040> EI Q")},
        FidelityCase{"EmbeddedFontText",
                     Small("BT /F1 16 Tf 8 110 Td (Hello, VQ!) Tj 0 -30 Td 0.5 g (Grey text) Tj "
                           "/F1 40 Tf 0 -60 Td 0 g (Ag) Tj ET",
                           "<< /Font << /F1 3 0 R >> >>"),
                     EmbeddedFontObjects(3)},
        // Text turned by each quarter (up, upside down and down the page) is text too.
        FidelityCase{"QuarterTurnedFontText",
                     Small("BT /F1 16 Tf 0 1 -1 0 30 10 Tm (Up the page) Tj "
                           "-1 0 0 -1 130 120 Tm (Upside down) Tj "
                           "0 -1 1 0 110 130 Tm (Down) Tj ET",
                           "<< /Font << /F1 3 0 R >> >>"),
                     EmbeddedFontObjects(3)},
        // A luminosity mask: full black where the mask is white, lighter where it is grey,
        // nothing outside it.
        FidelityCase{"SoftMask",
                     Small("/SM gs 0 g 10 10 124 124 re f",
                           "<< /ExtGState << /SM << /SMask << /S /Luminosity /G 3 0 R >> >> >> >>"),
                     {Stream("/Type /XObject /Subtype /Form /BBox [0 0 144 144] /Group << /S "
                             "/Transparency /CS /DeviceGray >>",
                             "1 g 20 20 50 104 re f 0.6 g 70 20 50 104 re f")}},
        FidelityCase{"AxialShading", Small("q 20 20 104 104 re W n /S sh Q", kShading)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::input
