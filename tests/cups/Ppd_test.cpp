// The PPD as CUPS's own checker reads it, with the filter where CUPS would look for it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "FilterRun.h"
#include "jobfile.h"
#include "ppd/PpdWriter.h"

namespace vq::test {
namespace {

// Makes PPD text from the default printer description and tests it in two ways. One test runs the
// external checker over a scratch directory tree that stands in for the root; the others change
// one part of the description and search the text for whole lines, so number formatting counts as
// well as value.
constexpr char kChecker[] = "/usr/bin/cupstestppd";

TEST(PpdTest, CupsTestPpdPassesIt) {
  if (access(kChecker, X_OK) != 0) GTEST_SKIP() << "cupstestppd is not installed (cups-client)";
  TempDirectory dir("ppd");
  ASSERT_FALSE(dir.path().empty());
  // Parents come before children, since mkdir makes one level at a time.
  for (const char* sub : {"usr", "usr/lib", "usr/lib/cups", "usr/lib/cups/filter"}) {
    mkdir((dir / sub).c_str(), 0755);
  }
  ASSERT_EQ(symlink(VQ_CUPS_FILTER, (dir / "usr/lib/cups/filter/vqrender-cups").c_str()), 0);
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // checker reads it.
  std::ofstream(dir / "vq.ppd") << ppd::MakePpd(host::DefaultPrinterDescription(), "0.1.0");
  // -R sets the root under which the checker looks for the filter, and -W all has it report errors
  // as warnings.
  const std::string command = std::string(kChecker) + " -W all -R '" + dir.path() + "' '" +
                              (dir / "vq.ppd") + "' > '" + (dir / "report") + "' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(dir / "report");
}

TEST(PpdTest, ImageableAreasAreThePaperLessTheMargins) {
  host::PrinterDescription description = host::DefaultPrinterDescription();
  description.margins = {60, 120, 60, 120};  // pixels at 600 dpi: 7.2 and 14.4 points
  const std::string ppd = ppd::MakePpd(description, "0.1.0");
  // The upper corner is paper less margin: 595.28 - 7.2 = 588.08 and 841.89 - 14.4 = 827.49.
  EXPECT_NE(ppd.find("*ImageableArea A4/A4: \"7.2 14.4 588.08 827.49\"\n"), std::string::npos)
      << ppd;
  EXPECT_NE(ppd.find("*PaperDimension A4/A4: \"595.28 841.89\"\n"), std::string::npos);
  EXPECT_NE(ppd.find("*HWMargins: 7.2 14.4 7.2 14.4\n"), std::string::npos);
}

// Custom sizes go up to the printer's custom range, and without one to its largest paper.
TEST(PpdTest, CustomSizesGoUpToThePrintersCustomRange) {
  struct Case {
    const char* name;
    const char* range;  // ActualCustomRange, or null for none
    const char* width;
    const char* height;
  };
  const Case cases[] = {
      {"the default range", nullptr, "612", "1008"},
      {"a smaller range", "200000_300000", "566.93", "850.39"},
      {"no range", "", "612", "1008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::PrinterDescription description = host::DefaultPrinterDescription();
    // Null leaves the default description's own range in place, while an empty string removes the
    // feature.
    if (c.range != nullptr && *c.range != 0) description.features["ActualCustomRange"] = c.range;
    if (c.range != nullptr && *c.range == 0) description.features.erase("ActualCustomRange");
    const std::string ppd = ppd::MakePpd(description, "0.1.0");
    EXPECT_NE(ppd.find("*ParamCustomPageSize Width: 1 points 216 " + std::string(c.width) + "\n"),
              std::string::npos)
        << ppd;
    EXPECT_NE(ppd.find("*ParamCustomPageSize Height: 2 points 360 " + std::string(c.height) + "\n"),
              std::string::npos);
    EXPECT_NE(ppd.find("*MaxMediaWidth: \"" + std::string(c.width) + "\"\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace vq::test
