// The filter's command line as cupsd gives it: the arguments (ParseFilterArguments), the job's
// options with and without the printer's PPD (JobDocument, MakeJob, OptionsChoosePaper). Each
// gives a job or a FilterError or JobFileError, never another exception or a crash.
//
// Input: a byte of flags (bit 0: with the PPD, bit 1: a file argument), then the arguments
// job id, user, title, copies and options, each ended by a NUL.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cups/FilterJob.h"
#include "cups/LeakSuppressions.h"
#include "cups/PdfJobs.h"
#include "jobfile.h"
#include "ppd/PpdWriter.h"

namespace {

// The PPD of the default printer description, in a file of its own that is removed again as
// soon as libcups has read it.
class PpdFile {
 public:
  PpdFile() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/vq-fuzz-ppd-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd < 0) std::abort();
    static const std::string text = vq::ppd::MakePpd(vq::host::DefaultPrinterDescription(), "fuzz");
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
      unlink(path_.c_str());
      std::abort();
    }
  }
  ~PpdFile() { unlink(path_.c_str()); }
  PpdFile(const PpdFile&) = delete;
  PpdFile& operator=(const PpdFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::vector<std::string> fields = {"vqrender-cups"};
  std::string field;
  for (size_t i = 1; i < size && fields.size() < 6; ++i) {
    if (data[i] == 0) {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(static_cast<char>(data[i]));
    }
  }
  if (fields.size() < 6) fields.push_back(field);
  if ((flags & 2) != 0) fields.push_back("/nonexistent/vq-fuzz/document");
  std::vector<const char*> argv;
  for (const std::string& f : fields) argv.push_back(f.c_str());
  try {
    const vq::cups::FilterArguments arguments =
        vq::cups::ParseFilterArguments(static_cast<int>(argv.size()), argv.data());
    vq::cups::OptionsChoosePaper(arguments.options);
    std::string ppd;
    std::optional<PpdFile> file;
    if ((flags & 1) != 0) ppd = file.emplace().path();
    vq::cups::MakeJob(arguments, ppd, 1700000000);
  } catch (const vq::cups::FilterError&) {
  } catch (const vq::host::JobFileError&) {
  }
  return 0;
}
