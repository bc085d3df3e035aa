// vqrender-cups: the CUPS filter of the VQ printers. It reads a PDF or a CUPS raster document,
// plays it through the host and the plug-in as the job that CUPS describes, and writes the
// printer's bytes on standard output.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "SheetPlacement.h"
#include "cups/FilterJob.h"
#include "cups/LeakSuppressions.h"
#include "cups/ModulePath.h"
#include "cups/PdfJobs.h"
#include "cups/RasterPages.h"
#include "cups/StatusLine.h"
#include "devmode/DevmodeRecord.h"
#include "jobfile.h"
#include "player.h"
#include "sheetlayout.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

void Status(std::string_view prefix, std::string_view text) {
  const std::string line = vq::cups::StatusLine(prefix, text);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

bool WriteAll(int fd, const std::uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The input with its first bytes read ahead, so that its kind can be told before it is read.
class Input {
 public:
  explicit Input(int fd) : fd_(fd) {
    while (ahead_ < sizeof head_) {
      const ssize_t n = ::read(fd_, head_ + ahead_, sizeof head_ - ahead_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      ahead_ += static_cast<size_t>(n);
    }
  }
  bool StartsWith(std::string_view magic) const {
    return ahead_ >= magic.size() && std::memcmp(head_, magic.data(), magic.size()) == 0;
  }
  ssize_t Read(unsigned char* buffer, size_t length) {
    if (given_ < ahead_) {
      const size_t n = std::min(length, ahead_ - given_);
      std::memcpy(buffer, head_ + given_, n);
      given_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, length);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  int fd_;
  unsigned char head_[8];
  size_t ahead_ = 0;
  size_t given_ = 0;
};

bool IsRaster(const Input& input) {
  for (const char* sync : {"RaSt", "tSaR", "RaS2", "2SaR", "RaS3", "3SaR"}) {
    if (input.StartsWith(sync)) return true;
  }
  return false;
}

// The spool copy's name while it exists, for the signals that end the filter (cupsd cancels a
// job with SIGTERM) to remove it first.
char spoolCopyName[4096];
volatile std::sig_atomic_t spoolCopyExists = 0;

void RemoveSpoolCopyAndEnd(int signal) {
  if (spoolCopyExists != 0) unlink(spoolCopyName);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The input copied into a file of its own, for the PDF reader, which needs to seek; removed
// with the object, or by the signal that ends the filter.
class SpoolCopy {
 public:
  explicit SpoolCopy(Input& input) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/vqrender-XXXXXX";
    if (path_.size() >= sizeof spoolCopyName) path_ = "/tmp/vqrender-XXXXXX";
    // The name is made where the handler reads it, so that a signal from the moment the file
    // exists on finds it.
    std::memcpy(spoolCopyName, path_.c_str(), path_.size() + 1);
    spoolCopyExists = 1;
    const int fd = mkstemp(spoolCopyName);
    if (fd < 0) {
      spoolCopyExists = 0;
      throw vq::cups::FilterError("no temporary file for the document");
    }
    path_ = spoolCopyName;
    unsigned char buffer[65536];
    bool ok = true;
    for (ssize_t n; ok && (n = input.Read(buffer, sizeof buffer)) != 0;) {
      ok = n > 0 && WriteAll(fd, buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) {
      Remove();
      throw vq::cups::FilterError("the document cannot be read");
    }
  }
  ~SpoolCopy() { Remove(); }
  SpoolCopy(const SpoolCopy&) = delete;
  SpoolCopy& operator=(const SpoolCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  void Remove() {
    spoolCopyExists = 0;
    unlink(path_.c_str());
  }
  std::string path_;
};

int Run(int argc, char** argv) {
  const vq::cups::FilterArguments arguments = vq::cups::ParseFilterArguments(argc, argv);
  int fd = STDIN_FILENO;
  if (arguments.file) {
    fd = open(arguments.file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw vq::cups::FilterError("the document cannot be opened");
  }
  const char* ppd = std::getenv("PPD");
  const nlohmann::ordered_json base =
      vq::cups::JobDocument(arguments, ppd != nullptr ? ppd : "", std::time(nullptr));
  const std::string sourceName = "CUPS job " + std::to_string(arguments.jobId);

  Input input(fd);
  // Each page goes to the printer as soon as it is made, while the next is still read: the job
  // is played with its pages given one at a time and its bytes written as they come.
  size_t sent = 0;
  const auto play = [&](const vq::host::JobSpec& job,
                        const std::function<bool(vq::host::Page&)>& next) {
    // A job is started only for a page there is; the first is read before the job begins.
    vq::host::PlayOptions options;
    options.pages = vq::host::WithFirstPageRead(next);
    if (!options.pages) return;
    options.traceData = options.keepTrace = false;
    options.sink = [](const std::uint8_t* data, size_t length) {
      if (!WriteAll(STDOUT_FILENO, data, length)) {
        throw vq::cups::FilterError(std::string("the printer's bytes cannot be written: ") +
                                    std::strerror(errno));
      }
    };
    // The printer makes the copies, so each page goes out once.
    options.pageSent = [&](size_t) {
      Status("PAGE", std::to_string(++sent) + " " + std::to_string(arguments.copies));
    };
    vq::host::PlayJob(job, vq::cups::ModulePath(VQ_MODULE_DIR), vq::tools::DevmodeFieldResolver(),
                      options);
  };
  // The pages read before a fault still make whole jobs, each frame closed.
  std::string fault;
  if (IsRaster(input)) {
    // CUPS's own filters have chosen, turned and laid out the pages of a raster before it
    // comes: each raster page is a sheet as it prints, with the watermark of one page.
    const vq::host::JobSpec job =
        vq::host::ParseJob(vq::cups::RasterJobDocument(base), sourceName, "/");
    auto read = [&](unsigned char* buffer, size_t length) { return input.Read(buffer, length); };
    vq::cups::RasterReader pages(read, vq::cups::GeometryOf(job));
    const vq::input::SheetPlacement sheets(job);
    int sheet = 0;
    play(job, [&](vq::host::Page& page) {
      if (!pages.Next(page)) return false;
      ++sheet;
      // A stream does not say how many pages it holds: those so far stand for the count.
      page.calls.insert(page.calls.begin(),
                        vq::host::SheetLayoutCall(sheets.Layout(sheet, 1, sheet)));
      return true;
    });
    fault = pages.fault();
  } else if (input.StartsWith("%PDF")) {
    std::optional<SpoolCopy> copy;
    std::set<std::string> warned;
    if (!arguments.file) copy.emplace(input);
    // Read from standard input, the document is known by its title, not by the copy's name.
    const std::string name = !copy                     ? *arguments.file
                             : arguments.title.empty() ? std::string("the document")
                                                       : "the document \"" + arguments.title + "\"";
    vq::cups::PdfJobReader pdf(
        copy ? copy->path() : *arguments.file, name, base, sourceName,
        vq::cups::OptionsChoosePaper(arguments.options),
        [&warned](const std::string& warning) {
          // MuPDF repeats a fault for every object that meets it; once is
          // enough for cupsd.
          if (warned.insert(warning).second) Status("WARNING", warning);
        },
        vq::cups::OptionsPageRanges(arguments.options));
    for (vq::host::JobSpec job; pdf.NextJob(job);) {
      play(job, [&](vq::host::Page& page) { return pdf.NextPage(page); });
    }
    fault = pdf.fault();
  } else {
    fault = "the document is neither a PDF nor a CUPS raster stream";
  }
  if (fd != STDIN_FILENO) close(fd);

  if (!fault.empty()) {
    Status("ERROR", fault);
    return kExitFailed;
  }
  Status("INFO",
         sent == 0 ? "the document has no pages" : "sent " + std::to_string(sent) + " page(s)");
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // A cancelled job ends the filter (cupsd sends SIGTERM), its spool copy removed first.
  std::signal(SIGPIPE, SIG_IGN);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, RemoveSpoolCopyAndEnd);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    Status("ERROR", e.what());
    return kExitFailed;
  }
}
