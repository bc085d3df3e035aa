// `vqprint print` as a user runs it: documents of several page sizes, progress, and the
// documents it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PdfFixture.h"
#include "common/PclInterpreter.h"
#include "dump/StreamDump.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace vq::input {
namespace {

using testing::PdfPageSource;
using testing::PdfText;
using testing::ReadFile;
using testing::ScratchPath;
using testing::WriteFile;

// Runs the vqprint program through the shell as a child process and judges it by its exit status,
// its standard error and the files it leaves. Tests write a PDF to a scratch path, call Print with
// the options, then decode the output with DumpOf or check with Exists that there is none. Print
// collects standard error in a scratch file and returns its text with the status. Scratch paths
// are built from the running test's name, so the helpers work only inside a test, and two runs in
// one test share the same standard error file.
struct Outcome {
  int status = -1;
  std::string err;
};

Outcome Print(const std::string& arguments) {
  const std::string err = ScratchPath("stderr");
  const std::string command = std::string(VQ_VQPRINT) + " print " + arguments + " 2>" + err;
  // std::system returns a wait status, not the exit code; on Linux an exit with 2 arrives as 512,
  // which WEXITSTATUS turns back into 2. An end without a normal exit, or a shell that could not
  // be started, becomes -1 and so matches no expected status.
  const int raw = std::system(command.c_str());
  return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
}

// Any failure of stat counts as absence, not just a missing file.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// ReadFile gives an empty string for a file it cannot open, so a missing output is dumped as zero
// bytes and shows up only in the checks on the text.
std::string DumpOf(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const auto result = dump::DumpStream(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size(), dump::DumpOptions{});
  return dump::DumpText(result);
}

// A copy of the document that opens only with a password.
std::string Encrypted(const std::string& plain) {
  const std::string path = ScratchPath("encrypted.pdf");
  // Null allocator and null locks choose MuPDF's defaults, which is enough for a context used by
  // one thread.
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = pdf_open_document(ctx, plain.c_str());
  // Starting from the library's defaults leaves only the encryption fields to set.
  pdf_write_options options = pdf_default_write_options;
  options.do_encrypt = PDF_ENCRYPT_AES_128;
  // The user password is the one needed to open the file. Were it empty, readers would open the
  // document without asking and the refusal could not be tested.
  std::strcpy(options.upwd_utf8, "secret");
  std::strcpy(options.opwd_utf8, "owner");
  pdf_save_document(ctx, doc, path.c_str(), &options);
  // The document goes first, because dropping it still needs the context.
  pdf_drop_document(ctx, doc);
  fz_drop_context(ctx);
  return path;
}

TEST(PrintCommand, PagesOfTwoSizesAreOneJobOnTheirPapers) {
  PdfPageSource letter{"1 0 0 rg 72 72 144 72 re f"};
  PdfPageSource a4Landscape{"0 0 1 RG 4 w 100 100 m 700 500 l S"};
  a4Landscape.mediaBox = "0 0 842 595";
  const std::string pdf = WriteFile("doc.pdf", PdfText({letter, a4Landscape, letter}));
  const std::string out = ScratchPath("out.prn");
  const std::string trace = ScratchPath("out.trace");
  const Outcome outcome = Print(pdf + " -o " + out + " --trace " + trace);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find(" bytes, 3 pages, 1 job)\n"), std::string::npos) << outcome.err;
  const std::string dump = DumpOf(out);
  // Letter portrait first, then A4 turned to landscape, then Letter again, in one job.
  const size_t letterAt = dump.find("page size: Letter");
  const size_t a4At = dump.find("page size: A4");
  ASSERT_NE(letterAt, std::string::npos) << dump;
  ASSERT_NE(a4At, std::string::npos) << dump;
  EXPECT_LT(letterAt, a4At);
  const size_t landscapeAt = dump.find("orientation: landscape");
  EXPECT_GT(landscapeAt, letterAt);
  EXPECT_LT(landscapeAt, a4At);
  EXPECT_NE(dump.find("page size: Letter", a4At), std::string::npos) << dump;
  const std::string stream = ReadFile(out);
  size_t jobs = 0;
  for (size_t at = 0; (at = stream.find("@PJL JOB", at)) != std::string::npos; ++at) ++jobs;
  EXPECT_EQ(jobs, 1u);
  // Between the pages the device context is reset to the next page's paper.
  const std::string events = ReadFile(trace);
  EXPECT_LT(events.find("FillPath result 1"), events.find("StrokePath result 1")) << events;
  EXPECT_NE(events.find("ResetPDEV result 0x00000000"), std::string::npos) << events;

  // Each page prints on a sheet of its paper with its marks where the page has them (100 dpi).
  VQ_REQUIRE_INTERPRETER();
  const auto printed = vq::testing::Interpret(stream, 100);
  ASSERT_EQ(printed.exitStatus, 0) << printed.messages;
  ASSERT_EQ(printed.sheets.size(), 3u) << printed.messages;
  const auto near = [](const vq::testing::Box& found, const vq::testing::Box& expected) {
    EXPECT_NEAR(found.left, expected.left, 2) << found << " for " << expected;
    EXPECT_NEAR(found.top, expected.top, 2) << found << " for " << expected;
    EXPECT_NEAR(found.right, expected.right, 2) << found << " for " << expected;
    EXPECT_NEAR(found.bottom, expected.bottom, 2) << found << " for " << expected;
  };
  for (const size_t sheet : {size_t{0}, size_t{2}}) {
    EXPECT_EQ(printed.sheets[sheet].width, 850);
    EXPECT_EQ(printed.sheets[sheet].height, 1100);
    // The red box of 72 to 216 by 72 to 144 points from the bottom left.
    near(printed.sheets[sheet].InkBounds(), {100, 900, 300, 1000});
  }
  const auto& a4 = printed.sheets[1];
  EXPECT_NEAR(a4.width, 827, 1);
  EXPECT_NEAR(a4.height, 1169, 1);
  // The landscape page lies turned on the sheet, its top along the sheet's left edge: the line
  // from (100, 100) to (700, 500) points (4 wide) runs from the sheet's lower left up.
  near(a4.InkBounds(), {132 - 3, 1169 - 972 - 3, 687 + 3, 1169 - 139 + 3});
}

// "-" is standard input: a document piped in prints as the file does, under the name
// "standard input", also with the stream going to standard output.
TEST(PrintCommand, StandardInputIsADocument) {
  const std::string pdf =
      WriteFile("doc.pdf", PdfText({PdfPageSource{"1 0 0 rg 72 72 144 72 re f"}}));
  const std::string out = ScratchPath("out.prn");
  const Outcome piped = Print("- -o " + out + " <" + pdf);
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string stream = ReadFile(out);
  EXPECT_NE(stream.find("@PJL JOB NAME=\"standard input\""), std::string::npos);
  EXPECT_NE(DumpOf(out).find("FP1;"), std::string::npos);
  const Outcome through = Print("- -o - --quiet <" + pdf + " >" + out);
  ASSERT_EQ(through.status, 0) << through.err;
  EXPECT_EQ(ReadFile(out).size(), stream.size());
  const std::string junk = WriteFile("junk.txt", "not a document");
  const Outcome refused = Print("- -o " + out + " <" + junk);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("vqprint: standard input: it is not a PDF"), std::string::npos)
      << refused.err;
}

// On a colour vector printer the document's drawing goes out in VQ-GL/2.
TEST(PrintCommand, ColourVectorPagesGoOutAsVqGl2) {
  const std::string pdf =
      WriteFile("doc.pdf", PdfText({PdfPageSource{"1 0 0 rg 72 72 144 72 re f"}}));
  const std::string out = ScratchPath("out.prn");
  ASSERT_EQ(Print(pdf + " -o " + out).status, 0);
  // The leading newline accepts GL only at the start of a dump line.
  EXPECT_NE(DumpOf(out).find("\nGL "), std::string::npos);
}

// The job is called what the document calls itself, else by its file's name; a job file that
// names the document wins.
// Lines thinner than a device pixel (0.05 pt: 0.4 pixel at 600 dpi) print a pixel wide, at
// every place a pixel's width holds: thinner, a line between two pixels' centres vanished from
// the monochrome raster.
TEST(PrintCommand, HairlinesPrintWhereverTheyLie) {
  std::string content = "0 G 0.05 w";
  constexpr int kLines = 12;
  for (int i = 0; i < kLines; ++i) {
    const double x = 100 + 20 * i + 0.01 * i;  // a twelfth of a pixel further each time
    content += " " + std::to_string(x) + " 300 m " + std::to_string(x) + " 500 l S";
  }
  const std::string pdf = WriteFile("hairlines.pdf", PdfText({PdfPageSource{content}}));
  const std::string job = WriteFile("mono.json", R"({"devmode": {"public": {"dmColor": 1}}})");
  const std::string out = ScratchPath("out.prn");
  const Outcome outcome = Print(pdf + " --job " + job + " -o " + out + " --quiet");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  VQ_REQUIRE_INTERPRETER();
  const auto printed = vq::testing::Interpret(ReadFile(out), 600);
  ASSERT_EQ(printed.sheets.size(), 1u) << printed.messages;
  EXPECT_EQ(printed.messages, "");
  const auto& sheet = printed.sheets[0];
  for (int i = 0; i < kLines; ++i) {
    SCOPED_TRACE(i);
    const int x = static_cast<int>((100 + 20 * i + 0.01 * i) * 600 / 72);
    // The line's 200 points of height, 1667 pixels, within two pixels of its place.
    const vq::testing::Box column{x - 2, (792 - 495) * 600 / 72, x + 3, (792 - 305) * 600 / 72};
    const long rows = column.Height();
    long inked = 0;
    for (int y = column.top; y < column.bottom; ++y) {
      bool any = false;
      for (int cx = column.left; cx < column.right; ++cx) any = any || sheet.At(cx, y).Inked();
      inked += any;
    }
    EXPECT_EQ(inked, rows);
  }
}

TEST(PrintCommand, TheJobIsNamedAfterTheDocument) {
  const std::string page = "0 g 10 10 50 50 re f";
  std::string titled = PdfText({{page}}, {"<< /Title (Quarterly report\\nQ3) >>"});
  titled.replace(titled.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 3 0 R");
  const std::string titledPdf = WriteFile("titled.pdf", titled);
  const std::string plainPdf = WriteFile("plain-name.pdf", PdfText({{page}}));
  const std::string job = WriteFile("named.json", R"({"job": {"document": "Given"}})");
  const std::string out = ScratchPath("out.prn");
  struct Case {
    std::string arguments;
    std::string name;
  };
  const Case cases[] = {
      {"'" + titledPdf + "'", "Quarterly report Q3"},
      {"'" + plainPdf + "'", plainPdf.substr(plainPdf.rfind('/') + 1)},
      {"'" + titledPdf + "' --job '" + job + "'", "Given"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Print(c.arguments + " -o '" + out + "' --quiet").status, 0) << c.arguments;
    const std::string dump = DumpOf(out);
    EXPECT_NE(dump.find("@PJL JOB NAME=\"" + c.name), std::string::npos) << dump.substr(0, 400);
  }
}

TEST(PrintCommand, LongDocumentsReportProgressUnlessQuiet) {
  const std::vector<PdfPageSource> pages(5, PdfPageSource{"0 0 10 10 re f"});
  const std::string pdf = WriteFile("doc.pdf", PdfText(pages));
  const std::string out = ScratchPath("out.prn");
  // Four of the five pages are chosen, so the last progress line must read 4 of 4: progress counts
  // the printed pages, not their numbers in the document.
  Outcome outcome = Print(pdf + " -o " + out + " --pages 1-3,5");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("vqprint: page 4 of 4\n"), std::string::npos) << outcome.err;
  // The shell truncates the standard error file on each run, so the progress of the first run
  // cannot leak into this check.
  outcome = Print(pdf + " -o " + out + " --quiet");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
}

// Temporary files a print left beside `path`.
std::vector<std::string> Leftovers(const std::string& path) {
  std::vector<std::string> found;
  const std::string dir = path.substr(0, path.rfind('/'));
  const std::string stem = path.substr(path.rfind('/') + 1) + ".tmp";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem, 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(PrintCommand, AnOutputThatCannotBeWrittenLeavesTheOthersAsTheyWere) {
  const std::string pdf = WriteFile("doc.pdf", PdfText({PdfPageSource{"0 0 1 1 re f"}}));
  const std::string out = WriteFile("out.prn", "the old job");
  const Outcome outcome = Print(pdf + " -o " + out + " --trace " + ScratchPath("none") + "/t");
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("cannot write"), std::string::npos) << outcome.err;
  EXPECT_EQ(ReadFile(out), "the old job");
  EXPECT_TRUE(Leftovers(out).empty());
}

TEST(PrintCommand, AnOutputKeepsTheModeOfTheFileItReplaces) {
  const std::string pdf = WriteFile("doc.pdf", PdfText({PdfPageSource{"0 0 1 1 re f"}}));
  const std::string out = WriteFile("private.prn", "a private job");
  ASSERT_EQ(chmod(out.c_str(), 0600), 0);
  const Outcome outcome = Print(pdf + " -o " + out + " --quiet");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_NE(ReadFile(out), "a private job");
}

struct RefusedCase {
  // Also the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string file;     // written to the document's path; empty: no file at all
  std::string options;  // after the document and -o
  std::string message;  // how the line after "vqprint: DOCUMENT: " starts
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithExitTwoAndNoOutput) {
  const RefusedCase& c = GetParam();
  std::string pdf = ScratchPath("doc.pdf");
  // This word is a marker rather than file content: it asks for a valid PDF to be saved again with
  // a password, and the message must then name that second file.
  if (c.file == "encrypted") {
    pdf = Encrypted(WriteFile("plain.pdf", PdfText({PdfPageSource{"0 0 1 1 re f"}})));
  } else if (!c.file.empty()) {
    WriteFile("doc.pdf", c.file);
  }
  const std::string out = ScratchPath("out.prn");
  const Outcome outcome = Print(pdf + " -o " + out + c.options);
  EXPECT_EQ(outcome.status, 2);
  const std::string expected = "vqprint: " + pdf + ": " + c.message;
  EXPECT_EQ(outcome.err.substr(0, expected.size()), expected);
  // The first newline is also the last character, so the refusal is exactly one line.
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  EXPECT_FALSE(Exists(out));
}

// Two pages put page 3 just outside the document; the second page has an empty content stream.
const std::string kTwoPages = PdfText({PdfPageSource{"0 0 1 1 re f"}, PdfPageSource{""}});

// The lambda at the end names each case after its name field. ScratchPath turns the slashes that
// gtest puts into such names into underscores, so every case gets files of its own.
INSTANTIATE_TEST_SUITE_P(
    Documents, Refused,
    ::testing::Values(
        RefusedCase{"NotAPdf", "hello\n", "", "it is not a PDF (no %PDF- header)"},
        RefusedCase{"Missing", "", "", "it cannot be read: No such file or directory"},
        RefusedCase{"Damaged", "%PDF-1.4\n1 0 obj << /Type", "",
                    "it is damaged and cannot be read: "},
        RefusedCase{"Encrypted", "encrypted", "", "it is encrypted and needs a password"},
        RefusedCase{"PageBeyondTheDocument", kTwoPages, " --pages 1-3",
                    "the page range \"1-3\" names page 3, but the document has 2 pages"},
        RefusedCase{"PageZero", kTwoPages, " --pages 0",
                    "the page range \"0\" names page 0; pages count from 1"},
        RefusedCase{"MalformedRange", kTwoPages, " --pages 1,,2",
                    "the page range \"1,,2\" is not of the form 1-3,5"},
        RefusedCase{"BackwardsRange", kTwoPages, " --pages 2-1",
                    "the page range \"2-1\" runs backwards"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::input
