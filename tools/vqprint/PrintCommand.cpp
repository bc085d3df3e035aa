/*
 * Registers the print command with CLI11 and, once the options are parsed, turns them into one
 * request for input::PrintDocument. The request carries two callbacks: `play` runs a job through
 * the plug-in and hands back its trace, and `output` takes the bytes meant for the output file.
 * Standard input is first copied to a descriptor that stays open for the whole run. Clashing paths
 * are refused before any output is opened, and the outputs are committed only after printing has
 * returned.
 */
#include "PrintCommand.h"

#include <fcntl.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "OutputPaths.h"
#include "PdfPrint.h"
#include "atomicfile.h"
#include "devmode/DevmodeRecord.h"
#include "player.h"

namespace vq::tools {

namespace {
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;
}  // namespace

// CLI11 keeps references to the fields of `options` and fills them while parsing, so the object
// must outlive the parse.
CLI::App* AddPrintCommand(CLI::App& app, PrintCommandOptions& options) {
  auto* command = app.add_subcommand("print", "Print the pages of a PDF document");
  command->footer(
      "A document is one job; a page on another paper size than the page before resets the "
      "printer to its paper.\n\nExample:\n  vqprint print report.pdf -o report.prn --pages 1-3,5");
  command->add_option("document", options.document, "the PDF document (- for standard input)")
      ->required();
  command->add_option("-o,--output", options.output, "where the job's bytes go")->required();
  command->add_option("--job", options.job,
                      "take the printer, devmode and machine from this job file (its pages are "
                      "ignored)");
  command->add_option("--pages", options.pages, "the pages to print, such as 1-3,5 (default: all)");
  command->add_option("--trace", options.trace, "write the host-side events here");
  command->add_flag("--quiet", options.quiet, "no progress or notes on standard error");
  command->add_option("--plugin", options.module, "the plug-in module to load");
  return command;
}

namespace {

// Standard input copied into a file of its own, for the PDF reader, which needs to seek: the
// file has no name (it is gone however the program ends) and is read through its descriptor.
class StandardInputCopy {
 public:
  StandardInputCopy() {
    fd_ = host::UnnamedFile();
    if (fd_ < 0) throw std::runtime_error("no temporary file for standard input");
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // here.
    try {
      Copy();
    } catch (...) {
      close(fd_);
      throw;
    }
  }
  ~StandardInputCopy() { close(fd_); }
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;
  // Opening this path gives a fresh file position at the start, although the copy left the
  // descriptor's own position at the end. It works only in this process and while the object
  // lives.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  void Copy() {
    char chunk[65536];
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n == 0) break;
      // A signal can interrupt the read before any byte arrives; that is no failure, so it is
      // tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw std::runtime_error(std::string("cannot read standard input: ") +
                                 std::strerror(errno));
      // A write may take fewer bytes than asked: if 40000 of 65536 go out, the next one starts at
      // chunk + 40000 with 25536 left.
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(fd_, chunk + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
          throw std::runtime_error("cannot copy standard input: " +
                                   std::string(std::strerror(errno)));
        done += w;
      }
    }
  }

  int fd_ = -1;
};

}  // namespace

int RunPrintCommand(const PrintCommandOptions& options) {
  input::PrintRequest request;
  request.document = options.document;
  // "-" is standard input, read whole before the job starts.
  std::optional<StandardInputCopy> standardInput;
  // The copy is held by the function, not this block, because the path set below must stay valid
  // until the document has been printed.
  if (options.document == "-") {
    try {
      standardInput.emplace();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vqprint: %s\n", e.what());
      return kExitFailure;
    }
    request.document = standardInput->path();
    request.documentName = "standard input";
  }
  if (!options.job.empty()) request.jobFile = options.job;
  request.pages = options.pages;
  request.modulePath = options.module.empty() ? host::DefaultModulePath() : options.module;
  request.quiet = options.quiet;
  request.message = [](const std::string& line) {
    std::fprintf(stderr, "vqprint: %s\n", line.c_str());
  };
  const bool traced = !options.trace.empty();
  // The options given are const, so a copy is changed. The callback captures locals by reference
  // and must not be called after this function returns. Its warnings are printed even with
  // --quiet.
  request.play = [&](const host::JobSpec& job, const host::PlayOptions& given, std::string& trace) {
    host::PlayOptions play = given;
    // The trace is kept, with the bytes its lines carry, only when it is written.
    play.traceData = traced;
    play.keepTrace = traced;
    host::JobOutput output = host::PlayJob(job, request.modulePath, DevmodeFieldResolver(), play);
    for (const std::string& warning : output.trace.warnings()) {
      std::fprintf(stderr, "vqprint: warning: %s\n", warning.c_str());
    }
    if (traced) trace = output.trace.Text();
  };
  try {
    // Standard input has no path to compare, so it is passed as empty and skipped; "-" would
    // otherwise be taken for a file name.
    CheckOutputPaths({{"the document", standardInput ? std::string() : options.document},
                      {"the job file", options.job}},
                     {{"-o", options.output}, {"--trace", options.trace}});
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadInput;
  }
  try {
    // The stream goes to a temporary file as it grows, and every output is written before any
    // is put in place: a print that fails leaves the files it would have replaced as they were.
    host::OutputFiles files;
    const size_t stream = files.Open(options.output);
    // Called with successive pieces of the stream, each written to the output opened above, so
    // `files` and `stream` must outlive the printing.
    request.output = [&](const std::uint8_t* data, size_t length) {
      files.Write(stream, std::string_view(reinterpret_cast<const char*>(data), length));
    };
    const input::PrintResult result = input::PrintDocument(request);
    if (traced) files.Add(options.trace, result.trace);
    files.Commit();
    if (!options.quiet) {
      std::fprintf(stderr, "vqprint: wrote %s (%zu bytes, %d %s, %d %s)\n", options.output.c_str(),
                   result.size, result.pages, result.pages == 1 ? "page" : "pages", result.jobs,
                   result.jobs == 1 ? "job" : "jobs");
    }
    return 0;
  } catch (const input::PdfError& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadInput;
  } catch (const host::JobFileError& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Handlers are tried in order, so the two for bad input must stay above this one. A plain
    // std::invalid_argument thrown while printing lands here and exits with 1, unlike one from the
    // path check.
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace vq::tools
