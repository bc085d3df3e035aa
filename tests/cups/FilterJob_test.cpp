// The job CUPS describes, as the host's job: options and PPD choices to features and devmode
// fields, and the refusals that keep a private job private.
#include "cups/FilterJob.h"
#include "cups/LeakSuppressions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cups/StatusLine.h"
#include "jobfile.h"
#include "ppd/PpdWriter.h"

namespace vq::cups {
namespace {

using nlohmann::ordered_json;

// Checks how a CUPS command line and its option string become a print job, without running the
// filter itself. The fixture writes one PPD for the whole suite; Arguments builds a fixed request
// around the options under test, and Document passes it with that PPD and this fixed time to
// JobDocument, which gives the job as JSON. MakeJob goes on to the host's own job structure, and
// RasterJobDocument adapts the JSON for pages that CUPS has already laid out. The last tests need
// no PPD: they cover argument parsing, UTF-8 repair and status lines.
constexpr std::time_t kNow = 1173087007;  // 2007-03-05T09:30:07Z

// The PPD path is static because the suite's set-up and tear-down are static; the tests share the
// file and only read it.
class FilterJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/vq-ppd-XXXXXX";
    // mkstemp creates the file under a unique name and fills that name in. The descriptor is not
    // needed, since the stream below opens the file again by its path.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    ppdPath_ = name;
    std::ofstream(ppdPath_) << ppd::MakePpd(host::DefaultPrinterDescription(), "test");
  }
  static void TearDownTestSuite() { std::remove(ppdPath_.c_str()); }

  // The expected values in the tests rest on these constants: job 12, user pat, two copies and the
  // title. No file is set.
  static FilterArguments Arguments(const std::string& options) {
    FilterArguments arguments;
    arguments.jobId = 12;
    arguments.user = "pat";
    arguments.title = "Quarterly report";
    arguments.copies = 2;
    arguments.options = options;
    return arguments;
  }
  static ordered_json Document(const std::string& options) {
    return JobDocument(Arguments(options), ppdPath_, kNow);
  }
  static std::string ppdPath_;
};
std::string FilterJobTest::ppdPath_;

// One option string and the single value it must produce. The expected value is JSON so that one
// table can hold both strings and numbers, and a number does not match a string of the same
// digits.
struct OptionCase {
  const char* name;
  const char* options;
  const char* pointer;  // into the job document
  ordered_json expected;
};

TEST_F(FilterJobTest, OptionsBecomeFeaturesAndDevmodeFields) {
  // Lengths in the devmode are tenths of a millimetre, so 200 mm becomes 2000. dmOrientation is 1
  // for portrait and 2 for landscape; the reverse orientations keep that value and add
  // rotateBy180. pagesPerSheetIndex is an index and not a page count: four up gives 3, sixteen up
  // gives 6, and three up falls back to 1. The key 0042 is stored as the number 42. A storage name
  // is cut after 16 characters, so the alphabet ends at p.
  const OptionCase cases[] = {
      {"simplex by the PPD's default", "", "/description/features/Duplex", "NONE"},
      {"sides long edge", "sides=two-sided-long-edge", "/description/features/Duplex", "VERTICAL"},
      {"sides short edge", "sides=two-sided-short-edge", "/description/features/Duplex",
       "HORIZONTAL"},
      {"PPD duplex choice", "Duplex=DuplexTumble", "/description/features/Duplex", "HORIZONTAL"},
      {"Letter by the PPD's default", "", "/description/features/PaperSize", "LETTER"},
      {"media by PPD name", "media=A4", "/description/features/PaperSize", "A4"},
      {"media by IPP name", "media=iso_a5_148x210mm", "/description/features/PaperSize", "A5"},
      {"PPD page size", "PageSize=EnvDL", "/description/features/PaperSize", "ENV_DL"},
      {"custom size", "PageSize=Custom.200x300mm", "/description/features/PaperSize", "CUSTOMSIZE"},
      {"custom width", "PageSize=Custom.200x300mm", "/devmode/public/dmPaperWidth", 2000},
      {"custom length", "PageSize=Custom.200x300mm", "/devmode/public/dmPaperLength", 3000},
      {"colour by default", "", "/devmode/public/dmColor", 2},
      {"monochrome", "print-color-mode=monochrome", "/devmode/public/dmColor", 1},
      {"grey colour model", "ColorModel=Gray", "/devmode/public/dmColor", 1},
      {"copies from the command line", "", "/devmode/public/dmCopies", 2},
      {"resolution", "Resolution=1200dpi", "/description/features/Resolution", "1200DPI"},
      {"tray", "InputSlot=Tray2", "/description/features/InputSlot", "TRAY2"},
      {"media type", "MediaType=Labels", "/description/features/MediaType", "LABELS"},
      {"collate", "collate=true", "/description/features/Collate", "ON"},
      {"landscape", "orientation-requested=4", "/description/features/Orientation",
       "LANDSCAPE_CC90"},
      {"portrait asked for", "orientation-requested=3", "/devmode/public/dmOrientation", 1},
      {"landscape asked for", "orientation-requested=4", "/devmode/public/dmOrientation", 2},
      {"landscape by name", "landscape", "/devmode/public/dmOrientation", 2},
      {"reverse landscape", "orientation-requested=5", "/devmode/public/dmOrientation", 2},
      {"reverse landscape turned", "orientation-requested=5", "/devmode/private/rotateBy180", 1},
      {"reverse portrait", "orientation-requested=6", "/devmode/public/dmOrientation", 1},
      {"reverse portrait turned", "orientation-requested=6", "/devmode/private/rotateBy180", 1},
      {"four up", "number-up=4", "/devmode/private/pagesPerSheetIndex", 3},
      {"sixteen up", "number-up=16", "/devmode/private/pagesPerSheetIndex", 6},
      {"three up is not offered", "number-up=3", "/devmode/private/pagesPerSheetIndex", 1},
      {"retention off", "", "/devmode/private/retentionMode", 0},
      {"private job", "VQJobRetention=PrivateJob VQHoldKey=Custom.0042",
       "/devmode/private/retentionMode", 2},
      {"hold key", "VQJobRetention=PrivateJob VQHoldKey=Custom.0042", "/devmode/private/pin", 42},
      {"hold key as a parameter", "VQJobRetention=PrivateJob VQHoldKey={HoldKey=4711}",
       "/devmode/private/pin", 4711},
      {"storage user is the requester", "", "/devmode/private/jobStorageUserName", "pat"},
      {"storage user given", "VQJobStorageUser=Custom.kim", "/devmode/private/jobStorageUserName",
       "kim"},
      {"storage name given", "VQJobRetention=StoredJob VQJobStorageName=Custom.Budget",
       "/devmode/private/jobStorageJobName", "Budget"},
      {"storage name is custom", "VQJobStorageName=Custom.Budget",
       "/devmode/private/useCustomJobName", 1},
      {"storage name cut to 16", "VQJobStorageName=Custom.abcdefghijklmnopqrstuvwxyz",
       "/devmode/private/jobStorageJobName", "abcdefghijklmnop"},
      {"watermark text", "VQWatermarkText='Custom.DRAFT COPY'", "/devmode/private/watermarkText",
       "DRAFT COPY"},
      {"watermark on", "VQWatermarkText=Custom.DRAFT", "/devmode/private/watermarkEnabled", 1},
      {"watermark as plain text", "VQWatermarkText=CONFIDENTIAL", "/devmode/private/watermarkText",
       "CONFIDENTIAL"},
      {"watermark face", "VQWatermarkText=Custom.DRAFT", "/devmode/private/watermarkFontName",
       "DejaVu Sans"},
      {"watermark style", "VQWatermarkText=Custom.DRAFT VQWatermarkStyle=BoldItalic",
       "/devmode/private/watermarkStyle", 3},
      {"text as black", "VQTextAsBlack=True", "/description/features/TextAsBlack", "TRUE"},
      {"manual duplex", "VQManualDuplex=True", "/devmode/private/manualDuplexSetting", 1},
      {"no hard disk", "VQPrinterHardDisk=False", "/description/features/PrinterHardDisk",
       "NOTINSTALLED"},
      {"title", "", "/job/document", "Quarterly report"},
      {"user", "", "/job/user", "pat"},
      {"job id", "", "/job/id", 12},
      {"submission time", "time-at-creation=1700000000", "/job/submitted", "2023-11-14T22:13:20Z"},
      {"submission time by default", "", "/job/submitted", "2007-03-05T09:30:07Z"},
      {"originating host", "job-originating-host-name=pc-7", "/job/machine", "\\\\pc-7"},
  };
  for (const auto& c : cases) {
    const ordered_json document = Document(c.options);
    const ordered_json::json_pointer pointer(c.pointer);
    // Looking up a missing pointer with at would throw and end the test; this way the case is
    // reported and the remaining ones still run.
    if (!document.contains(pointer)) {
      ADD_FAILURE() << c.name << ": no " << c.pointer << " in " << document.dump();
      continue;
    }
    EXPECT_EQ(document.at(pointer), c.expected) << c.name;
  }
}

TEST_F(FilterJobTest, TheHostReadsTheDocument) {
  // Every document the mapping makes must be a job the host accepts, its devmode in step.
  const host::JobSpec job = MakeJob(
      Arguments("PageSize=Custom.200x300mm sides=two-sided-short-edge print-color-mode=monochrome "
                "VQJobRetention=StoredJob VQHoldKey=Custom.7 'VQWatermarkText=Custom.DRAFT'"),
      ppdPath_, kNow);
  // 256 is the devmode's value for a user-defined paper size, which makes the width field count.
  // The duplex value 3 is the horizontal, short-edge binding.
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperSize, 256);
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperWidth, 2000);
  EXPECT_EQ(job.devmode.publicDevmode.dmDuplex, 3);
  EXPECT_EQ(job.devmode.publicDevmode.dmColor, 1);
  EXPECT_EQ(job.devmode.publicDevmode.dmCopies, 2);
  // The options describe the job but bring no pages with them.
  EXPECT_TRUE(job.pages.empty());
  // The colour mode the plug-in reads follows the job's colour choice.
  EXPECT_EQ(job.description.features.at("VQColorMode"), "MONOCHROME_MODE");
  // The same request without options, to show that the monochrome value above comes from the
  // option and is not the default.
  const host::JobSpec colour = MakeJob(Arguments(""), ppdPath_, kNow);
  EXPECT_EQ(colour.description.features.at("VQColorMode"), "COLOR_MODE");
}

TEST_F(FilterJobTest, ARasterPrintsAsCupsLaidItOut) {
  // CUPS's filters turned the pages and laid them on the sheet: each raster page is a sheet
  // in portrait, one page to it, whatever the options asked.
  const ordered_json document =
      RasterJobDocument(Document("orientation-requested=5 number-up=4 VQWatermarkText=DRAFT"));
  // The orientation fields have to be absent, not merely set to portrait; the page count per sheet
  // is set back to 1 instead.
  EXPECT_FALSE(document["description"]["features"].contains("Orientation"));
  EXPECT_FALSE(document["devmode"]["public"].contains("dmOrientation"));
  EXPECT_FALSE(document["devmode"]["private"].contains("rotateBy180"));
  EXPECT_EQ(document["devmode"]["private"]["pagesPerSheetIndex"], 1);
  // The rest of the job stays as asked.
  EXPECT_EQ(document["devmode"]["private"]["watermarkText"], "DRAFT");
  // With the field left out, the host's parser has to arrive at portrait by itself.
  const host::JobSpec job = host::ParseJob(document, "raster", "/");
  EXPECT_EQ(job.devmode.publicDevmode.dmOrientation, 1);
}

TEST_F(FilterJobTest, RefusesHoldKeysThatWouldNotProtectTheJob) {
  // In order: no key at all, a letter among the digits, five digits, and a sign before the digits.
  // The last one shows that stored jobs are held to the rule as well as private ones.
  const char* const refused[] = {
      "VQJobRetention=PrivateJob",  // the printer would hold it under the key 0000
      "VQJobRetention=PrivateJob VQHoldKey=Custom.12a4",
      "VQJobRetention=PrivateJob VQHoldKey=Custom.98765",
      "VQJobRetention=StoredJob VQHoldKey=Custom.-123",
  };
  for (const char* options : refused) {
    // A try block instead of EXPECT_THROW, because the message is examined too. An exception of
    // another type is not caught here and fails the test.
    try {
      Document(options);
      ADD_FAILURE() << options << " was accepted";
    } catch (const FilterError& e) {
      const std::string what = e.what();
      // The error text ends up in the scheduler's log, so it must not repeat the key that was
      // refused. All three fragments are looked for in each message.
      EXPECT_EQ(what.find("12a4"), std::string::npos) << what;
      EXPECT_EQ(what.find("98765"), std::string::npos) << what;
      EXPECT_EQ(what.find("123"), std::string::npos) << what;
    }
  }
}

TEST_F(FilterJobTest, AnUnreadablePpdFailsTheJob) {
  // The options are empty, so the path is the one thing that can make this fail.
  EXPECT_THROW(JobDocument(Arguments(""), "/nonexistent/vq.ppd", kNow), FilterError);
}

TEST(FilterArgumentsTest, ParsesTheCommandLineCupsdGives) {
  const char* full[] = {"vqrender-cups", "42", "pat", "Report", "3", "sides=one-sided", "/in.pdf"};
  // Seven arguments include the document's path. With six, below, the file stays unset, which is
  // how cupsd tells a filter to read standard input.
  const FilterArguments a = ParseFilterArguments(7, full);
  EXPECT_EQ(a.jobId, 42u);
  EXPECT_EQ(a.copies, 3);
  EXPECT_EQ(a.file, "/in.pdf");
  const char* fromStdin[] = {"vqrender-cups", "42", "pat", "Report", "1", ""};
  EXPECT_FALSE(ParseFilterArguments(6, fromStdin).file);

  // In order: one argument too few, a job id that is no number, zero copies, a number with a
  // letter after it, and a copy count that is too large.
  const std::vector<std::vector<const char*>> refused = {
      {"vqrender-cups", "42", "pat", "Report", "1"},
      {"vqrender-cups", "x", "pat", "Report", "1", ""},
      {"vqrender-cups", "42", "pat", "Report", "0", ""},
      {"vqrender-cups", "42", "pat", "Report", "2x", ""},
      {"vqrender-cups", "42", "pat", "Report", "10000", ""},
  };
  for (const auto& argv : refused) {
    // Unlike a real argv these vectors have no null entry at the end, so the parser must go by the
    // count it is given.
    EXPECT_THROW(ParseFilterArguments(static_cast<int>(argv.size()), argv.data()), FilterError)
        << argv.size();
  }
}

TEST(ValidUtf8Test, ReplacesWhatIsNotUtf8) {
  // Valid sequences pass unchanged, and each byte that belongs to none becomes U+FFFD, written EF
  // BF BD. Replacement goes byte by byte: the three bytes of the surrogate ED A0 80 give three
  // marks, and the cut-off E2 82 gives two.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},                            // Latin-1
      {"\x80x", "\xEF\xBF\xBDx"},                                // a lone continuation byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},              // cut off
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ValidUtf8(in), out) << in;
}

TEST(StatusLineTest, OutsideTextCannotStartALineOfItsOwn) {
  // cupsd reads a filter's standard error line by line and acts on prefixes such as PPD:, so a
  // newline inside a title or file name could pass for a message of its own. Here the inner
  // newline and the final carriage return each become a space, and the one newline left is the
  // line's own end.
  EXPECT_EQ(StatusLine("ERROR", "bad \"x\"\nPPD: *Default=1\r"),
            "ERROR: bad \"x\" PPD: *Default=1 \n");
}

}  // namespace
}  // namespace vq::cups
