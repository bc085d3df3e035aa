// Runs the filter as cupsd does: the job's arguments, the PPD in the environment, the printer's
// bytes on standard output and the status lines on standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/TempDirectory.h"

namespace vq::test {

struct FilterResult {
  int exitStatus = -1;
  std::string output;  // the printer's bytes
  std::string status;  // the lines for cupsd
};

// The filter on `document` with these options and the PPD at `ppd` (none when empty).
inline FilterResult RunFilter(const TempDirectory& dir, const std::string& ppd,
                              const std::string& options, const std::string& document,
                              const std::string& title = "Quarterly report") {
  const std::string out = dir / "filter.out", err = dir / "filter.err";
  std::string command;
  if (!ppd.empty()) command += "PPD='" + ppd + "' ";
  command += std::string("'") + VQ_CUPS_FILTER + "' 12 pat '" + title + "' 1 \"" + options +
             "\" '" + document + "' >'" + out + "' 2>'" + err + "'";
  FilterResult result;
  const int status = std::system(command.c_str());
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = ReadWholeFile(out);
  result.status = ReadWholeFile(err);
  return result;
}

}  // namespace vq::test
