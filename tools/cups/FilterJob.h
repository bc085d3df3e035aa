// A CUPS job as the host's job: the filter's command line, the job's options and the PPD's
// choices become the machine, the job record, the printer features and the devmodes.
#pragma once

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "jobspec.h"

namespace vq::cups {

// A job the filter cannot print as asked. The message never holds the hold key.
class FilterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command line cupsd gives a filter: job id, user, title, copies, options, and the file to
// read (standard input when absent).
struct FilterArguments {
  unsigned long jobId = 0;
  std::string user;
  std::string title;
  int copies = 1;
  std::string options;
  std::optional<std::string> file;
};

// Throws FilterError for a wrong number of arguments or a job id or copies that is not a
// number in range.
FilterArguments ParseFilterArguments(int argc, const char* const* argv);

// The job's settings in the job file's form (as ParseJob reads them), from the arguments, the
// options parsed with libcups and, when `ppdPath` is not empty, the choices the PPD marks for
// them. `now` is the submission time when the options carry none. Throws FilterError for an
// option the printer cannot honour safely (a malformed hold key, a private job without one, a
// custom page size outside the PPD's range) or a PPD that cannot be read.
nlohmann::ordered_json JobDocument(const FilterArguments& arguments, const std::string& ppdPath,
                                   std::time_t now);

// The job document for a CUPS raster: CUPS's own filters have already turned the pages and
// laid several on a sheet, so the raster's pages print as they come, one to a sheet.
nlohmann::ordered_json RasterJobDocument(const nlohmann::ordered_json& document);

// The job ready for its pages: JobDocument read as a job file would be, pages left empty.
host::JobSpec MakeJob(const FilterArguments& arguments, const std::string& ppdPath,
                      std::time_t now);

// Text that came from outside as valid UTF-8: every byte that does not start or continue a
// well-formed sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace vq::cups
