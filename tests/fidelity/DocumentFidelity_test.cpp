// Real documents on paper: pages of PDF documents that Debian packages ship, printed in colour
// and in monochrome, each stream printed by the reference interpreter and held against MuPDF's
// own rendering of the page on the whole sheet. Every page must sit where the document puts it
// (the displacement of its ink, measured from the ink profiles of rows and columns, within a
// pixel at 100 dpi), on paper of its size and orientation, and look like it (PSNR of the 4 x 4
// block means). Each page's figures go to the log.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "PdfDocument.h"
#include "PdfPrint.h"
#include "common/PclInterpreter.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace vq::input {
namespace {

using vq::testing::Rgb;
using vq::testing::Sheet;

constexpr int kDpi = 100;
// The interpreter prints at the printer's own 600 dpi, six times the compared resolution (the
// bitmap soft fonts a page's text goes in are made for it, and print as on paper only there),
// and the means of 6 x 6 pixels make each compared pixel, as a reader's eye averages a
// halftone.
constexpr int kOversample = 6;

// A picture in 8-bit RGB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Downsampled(const Sheet& sheet, int factor) {
  Picture p;
  p.width = sheet.width / factor;
  p.height = sheet.height / factor;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          const Rgb& s = sheet.At(x * factor + dx, y * factor + dy);
          r += s.r;
          g += s.g;
          b += s.b;
        }
      }
      const int n = factor * factor;
      p.pixels[static_cast<size_t>(y) * p.width + x] = {static_cast<unsigned char>(r / n),
                                                        static_cast<unsigned char>(g / n),
                                                        static_cast<unsigned char>(b / n)};
    }
  }
  return p;
}

// The sheet comes out of the printer as the paper lies in portrait; a landscape page lies on it
// with its top along the paper's left edge: turned a quarter to the right, it reads as the page.
Picture TurnedToLandscape(const Picture& sheet) {
  Picture p;
  p.width = sheet.height;
  p.height = sheet.width;
  p.pixels.resize(sheet.pixels.size());
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      p.pixels[static_cast<size_t>(y) * p.width + x] = sheet.At(y, sheet.height - 1 - x);
    }
  }
  return p;
}

// MuPDF's rendering of one page at kDpi, placed on a sheet of `width` x `height` pixels as the
// print places it: the page's points through the print's geometry into device pixels, then
// from the printable origin onto the paper.
Picture MuPdfSheet(const std::string& path, int pageIndex, const PageGeometry& geometry,
                   int resolution, int marginLeft, int marginTop, int width, int height,
                   bool grey) {
  Picture picture;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_register_document_handlers(ctx);
  fz_document* doc = fz_open_document(ctx, path.c_str());
  fz_page* page = fz_load_page(ctx, doc, pageIndex);
  const fz_irect box{0, 0, width, height};
  fz_pixmap* pixmap = fz_new_pixmap_with_bbox(ctx, grey ? fz_device_gray(ctx) : fz_device_rgb(ctx),
                                              box, nullptr, 0);
  fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
  const float toSheet = static_cast<float>(kDpi) / static_cast<float>(resolution);
  const fz_matrix ctm =
      fz_concat(fz_concat(fz_scale(geometry.scale, geometry.scale),
                          fz_translate(-geometry.originX + static_cast<float>(marginLeft),
                                       -geometry.originY + static_cast<float>(marginTop))),
                fz_scale(toSheet, toSheet));
  fz_device* dev = fz_new_draw_device(ctx, fz_identity, pixmap);
  fz_run_page(ctx, page, dev, ctm, nullptr);
  fz_close_device(ctx, dev);
  fz_drop_device(ctx, dev);
  picture.width = fz_pixmap_width(ctx, pixmap);
  picture.height = fz_pixmap_height(ctx, pixmap);
  const int n = fz_pixmap_components(ctx, pixmap);
  const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
  const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* s = samples + y * stride + x * n;
      picture.pixels.push_back(n == 1 ? Rgb{s[0], s[0], s[0]} : Rgb{s[0], s[1], s[2]});
    }
  }
  fz_drop_pixmap(ctx, pixmap);
  fz_drop_page(ctx, page);
  fz_drop_document(ctx, doc);
  fz_drop_context(ctx);
  return picture;
}

// Darkness profiles: the ink of each column and each row.
std::vector<double> Profile(const Picture& p, bool columns) {
  std::vector<double> profile(columns ? p.width : p.height, 0.0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) profile[columns ? x : y] += 255 - p.At(x, y).Grey();
  }
  return profile;
}

// The shift of `printed` against `reference` that matches their profiles best, in pixels.
int Displacement(const std::vector<double>& printed, const std::vector<double>& reference) {
  constexpr int kRange = 40;
  int best = 0;
  double bestError = -1;
  const int n = static_cast<int>(std::min(printed.size(), reference.size()));
  for (int d = -kRange; d <= kRange; ++d) {
    double error = 0;
    for (int i = kRange; i < n - kRange; ++i) {
      const double diff = printed[i + d] - reference[i];
      error += diff * diff;
    }
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = d;
    }
  }
  return best;
}

// PSNR of the means of 4 x 4 blocks, over every channel.
double BlockPsnr(const Picture& a, const Picture& b) {
  constexpr int kBlock = 4;
  double squares = 0;
  long count = 0;
  for (int by = 0; by + kBlock <= std::min(a.height, b.height); by += kBlock) {
    for (int bx = 0; bx + kBlock <= std::min(a.width, b.width); bx += kBlock) {
      double ma[3] = {0, 0, 0}, mb[3] = {0, 0, 0};
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x) {
          const Rgb& pa = a.At(x, y);
          const Rgb& pb = b.At(x, y);
          ma[0] += pa.r, ma[1] += pa.g, ma[2] += pa.b;
          mb[0] += pb.r, mb[1] += pb.g, mb[2] += pb.b;
        }
      }
      for (int c = 0; c < 3; ++c) {
        const double d = (ma[c] - mb[c]) / (kBlock * kBlock);
        squares += d * d;
        ++count;
      }
    }
  }
  const double mse = squares / static_cast<double>(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::string ScratchPath(const std::string& name) {
  return ::testing::TempDir() + "fidelity_" + std::to_string(getpid()) + "_" + name;
}

// A document derived from a shipped one by Ghostscript: its first page fitted onto paper of
// the given size in points. Empty when Ghostscript or the source is absent.
std::string Refitted(const std::string& source, const std::string& name, int width, int height) {
  if (!std::filesystem::exists(source)) return {};
  const std::string out = ScratchPath(name + ".pdf");
  if (std::filesystem::exists(out)) return out;
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dFirstPage=1 "
      "-dLastPage=1 -dFIXEDMEDIA -dPDFFitPage -dAutoRotatePages=/None "
      "-dDEVICEWIDTHPOINTS=" +
      std::to_string(width) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) +
      " -sOutputFile='" + out + "' '" + source + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? out : std::string();
}

// One page of a shipped document written again by Ghostscript, which stores its Type 1 fonts
// as CFF. Empty when Ghostscript or the source is absent.
std::string Rewritten(const std::string& source, const std::string& name, int page) {
  if (!std::filesystem::exists(source)) return {};
  const std::string out = ScratchPath(name + ".pdf");
  if (std::filesystem::exists(out)) return out;
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dFirstPage=" + std::to_string(page) +
      " -dLastPage=" + std::to_string(page) + " -sOutputFile='" + out + "' '" + source +
      "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? out : std::string();
}

// One page of a document printed as vqprint print prints it, with the job file if any.
PrintResult PrintPage(const std::string& pdf, int page, std::optional<std::string> jobFile) {
  PrintRequest request;
  request.document = pdf;
  request.jobFile = std::move(jobFile);
  request.pages = std::to_string(page);
  request.modulePath = VQ_PLUGIN_MODULE;
  request.quiet = true;
  request.message = [](const std::string&) {};
  return PrintDocument(request);
}

constexpr char kTasn1[] = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
constexpr char kMimeInfo[] = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
constexpr char kColourManagement[] = "/usr/share/doc/ghostscript/GS9_Color_Management.pdf";

// Ghostscript's colour-managed rendering of one page at kDpi, for pages in CMYK, which
// Debian's MuPDF converts without colour management; grey for a monochrome print. Empty when
// Ghostscript cannot render it.
Picture GhostscriptSheet(const std::string& path, int page, bool grey) {
  const std::string out = ScratchPath("gs-page.ppm");
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dTextAlphaBits=4 "
      "-dGraphicsAlphaBits=4 -r" +
      std::to_string(kDpi) + " -dFirstPage=" + std::to_string(page) +
      " -dLastPage=" + std::to_string(page) + " -sOutputFile='" + out + "' '" + path +
      "' >/dev/null 2>&1";
  Picture picture;
  Sheet sheet;
  if (std::system(command.c_str()) != 0 || !vq::testing::detail::ReadPpm(out, sheet))
    return picture;
  std::filesystem::remove(out);
  picture.width = sheet.width;
  picture.height = sheet.height;
  picture.pixels = std::move(sheet.pixels);
  if (grey) {
    for (Rgb& p : picture.pixels) {
      const auto g = static_cast<unsigned char>(p.Grey());
      p = {g, g, g};
    }
  }
  return picture;
}

enum class Reference { MuPdf, Ghostscript };

struct FidelityCase {
  const char* name;
  std::string (*document)();  // the path, or empty when it cannot be had here
  int page;                   // 1-based
  const char* package;        // the Debian package that ships it
  // What the print is held against: MuPDF's rendering, or Ghostscript's colour-managed one for
  // a CMYK page (whose paper must then be the page itself).
  Reference reference = Reference::MuPdf;
};

void PrintTo(const FidelityCase& c, std::ostream* os) { *os << c.name; }

class DocumentFidelity : public ::testing::TestWithParam<std::tuple<FidelityCase, bool>> {};

TEST_P(DocumentFidelity, PrintsAsTheDocumentLooks) {
  VQ_REQUIRE_INTERPRETER();
  const auto& [c, colour] = GetParam();
  const std::string pdf = c.document();
  if (pdf.empty() || !std::filesystem::exists(pdf)) {
    GTEST_SKIP() << c.name << ": the document is not here (Debian package " << c.package << ")";
  }
  const std::string jobText = colour ? "{}" : R"({"devmode": {"public": {"dmColor": 1}}})";
  const std::string jobFile = ScratchPath(std::string(c.name) + (colour ? "-c" : "-m") + ".json");
  std::ofstream(jobFile) << jobText;

  const PrintResult result = PrintPage(pdf, c.page, jobFile);
  ASSERT_EQ(result.pages, 1);

  const auto printed = vq::testing::Interpret(std::string(result.bytes.begin(), result.bytes.end()),
                                              kDpi * kOversample);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");

  PdfDocument document(pdf);
  const PageSize size = document.SizeOf(c.page - 1);
  const PaperChoice paper = ChoosePaper(size.width, size.height);
  const host::JobSpec job = MakeRunJob(nlohmann::ordered_json::parse(jobText), jobFile, ".", paper);
  const PageGeometry geometry = GeometryFor(job, size);
  const LONG resolution = job.description.resolution;
  // What the margins are at the compared resolution: the print's device pixels start there.
  const host::Margins& m = job.description.margins;

  Picture sheet = Downsampled(printed.sheets[0], kOversample);
  if (paper.landscape) sheet = TurnedToLandscape(sheet);
  // The paper is the page's own size and orientation (within the 2 mm of a form).
  const double expectedWidth = size.width * kDpi / 72.0, expectedHeight = size.height * kDpi / 72.0;
  EXPECT_NEAR(sheet.width, expectedWidth, 8);
  EXPECT_NEAR(sheet.height, expectedHeight, 8);
  EXPECT_EQ(sheet.width > sheet.height, size.width > size.height);

  const Picture reference = c.reference == Reference::MuPdf
                                ? MuPdfSheet(pdf, c.page - 1, geometry, resolution, m.left, m.top,
                                             sheet.width, sheet.height, !colour)
                                : GhostscriptSheet(pdf, c.page, !colour);
  ASSERT_EQ(reference.width, sheet.width);
  ASSERT_EQ(reference.height, sheet.height);
  const int dx = Displacement(Profile(sheet, true), Profile(reference, true));
  const int dy = Displacement(Profile(sheet, false), Profile(reference, false));
  const double psnr = BlockPsnr(sheet, reference);
  std::printf("%s page %d, %s, against %s: displacement %d, %d px at %d dpi; PSNR %.1f dB\n",
              c.name, c.page, colour ? "colour" : "monochrome",
              c.reference == Reference::MuPdf ? "MuPDF" : "Ghostscript", dx, dy, kDpi, psnr);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_LE(std::abs(dx), 1);
  EXPECT_LE(std::abs(dy), 1);
  EXPECT_GE(psnr, colour ? 25.0 : 20.0);
  if (const char* dir = std::getenv("VQ_FIDELITY_DIR")) {
    Sheet out{sheet.width, sheet.height, sheet.pixels};
    vq::testing::WritePpm(
        out, std::string(dir) + "/" + c.name + (colour ? "-c" : "-m") + ".printed.ppm");
    Sheet ref{reference.width, reference.height, reference.pixels};
    vq::testing::WritePpm(ref,
                          std::string(dir) + "/" + c.name + (colour ? "-c" : "-m") + ".mupdf.ppm");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentFidelity,
    ::testing::Combine(
        ::testing::Values(
            FidelityCase{"Tasn1Title", [] { return std::string(kTasn1); }, 1, "libtasn1-doc"},
            FidelityCase{"Tasn1Text", [] { return std::string(kTasn1); }, 9, "libtasn1-doc"},
            FidelityCase{"MimeInfoTitle", [] { return std::string(kMimeInfo); }, 1,
                         "shared-mime-info"},
            FidelityCase{"ColourTitle", [] { return std::string(kColourManagement); }, 1,
                         "ghostscript-doc"},
            FidelityCase{"ColourDrawing", [] { return std::string(kColourManagement); }, 5,
                         "ghostscript-doc"},
            FidelityCase{"ColourPictures", [] { return std::string(kColourManagement); }, 19,
                         "ghostscript-doc"},
            FidelityCase{"ColourDiagram", [] { return std::string(kColourManagement); }, 21,
                         "ghostscript-doc"},
            // The same page holds DeviceCMYK: held against a colour-managed rendering.
            FidelityCase{"CmykDiagram", [] { return std::string(kColourManagement); }, 21,
                         "ghostscript-doc", Reference::Ghostscript},
            FidelityCase{"Tasn1OnA4", [] { return Refitted(kTasn1, "tasn1-a4", 595, 842); }, 1,
                         "libtasn1-doc, ghostscript"},
            FidelityCase{"Tasn1TextInCff", [] { return Rewritten(kTasn1, "tasn1-cff", 9); }, 1,
                         "libtasn1-doc, ghostscript"},
            FidelityCase{"MimeInfoLandscape",
                         [] { return Refitted(kMimeInfo, "mime-landscape", 792, 612); }, 1,
                         "shared-mime-info, ghostscript"}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Colour" : "Monochrome");
    });

struct TextCase {
  const char* name;
  std::string (*document)();
  int page;
  int headerFormat;     // the soft fonts' header format
  size_t largestBytes;  // what the page's stream may come to at most
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DocumentText : public ::testing::TestWithParam<TextCase> {};

// A text page's fonts go as soft fonts: TrueType as scalable outlines, Type 1 and CFF as
// bitmaps; the printer reads them without a message, and no text is drawn as graphics.
TEST_P(DocumentText, PrintsAsDownloadedFonts) {
  VQ_REQUIRE_INTERPRETER();
  const TextCase& c = GetParam();
  const std::string pdf = c.document();
  if (pdf.empty() || !std::filesystem::exists(pdf)) GTEST_SKIP() << c.name << " is not here";
  const PrintResult result = PrintPage(pdf, c.page, std::nullopt);
  ASSERT_EQ(result.pages, 1);
  const std::string stream(result.bytes.begin(), result.bytes.end());
  EXPECT_LE(stream.size(), c.largestBytes);
  EXPECT_EQ(result.trace.find("host text drawn as graphics"), std::string::npos);
  int headers = 0;
  for (size_t at = stream.find("\x1b)s"); at != std::string::npos;
       at = stream.find("\x1b)s", at + 1)) {
    const size_t data = stream.find('W', at) + 1;
    if (data == 0 || data + 3 > stream.size()) continue;
    if (static_cast<unsigned char>(stream[data + 2]) == c.headerFormat) ++headers;
  }
  EXPECT_GT(headers, 0);
  const auto printed = vq::testing::Interpret(stream, 100);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  EXPECT_GT(printed.sheets[0].Inked(), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentText,
    ::testing::Values(
        TextCase{"TrueType", [] { return std::string(kColourManagement); }, 5, 15, 600000},
        TextCase{"Type1", [] { return std::string(kTasn1); }, 9, 20, 60000},
        TextCase{"Cff", [] { return Rewritten(kTasn1, "tasn1-cff", 9); }, 1, 20, 60000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::input
