// Printing a PDF document: its pages become jobs of drawing calls, played through the host
// and the plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PageDrawing.h"
#include "PdfDocument.h"
#include "jobspec.h"
#include "player.h"

namespace vq::input {

// The paper a page is printed on: a form's DMPAPER code, or DMPAPER_USER (256) with the
// size in tenths of a millimetre, always given portrait; landscape pages turn the paper.
struct PaperChoice {
  SHORT paperSize = 1;
  SHORT width = 2159;
  SHORT length = 2794;
  bool landscape = false;
  bool operator==(const PaperChoice&) const = default;
};

// The nearest form within 2 mm either way (turned for a landscape page), else custom paper of
// the page's size when it lies within the printer's custom range; a larger page goes on the
// smallest form that holds it, or else on custom paper of its proportions as large as the range
// allows, to which GeometryFor scales it.
// The custom range is the default printer's unless one is given (tenths of a millimetre, the
// width the shorter side).
struct PaperRange {
  int width = 0;
  int length = 0;
};
PaperRange DefaultCustomRange();
PaperChoice ChoosePaper(float widthPoints, float heightPoints,
                        const PaperRange& customRange = DefaultCustomRange());

// Where the pages of a job on that paper land on its printable surface: a page larger than its
// paper (by more than 2 mm) is scaled down to fit it, and the geometry's warning says so.
PageGeometry GeometryFor(const host::JobSpec& job, const PageSize& page);

// A drawn page's calls as a page of a job.
host::Page PageOf(PageDrawing& drawing);

// The job for a run of pages on one paper: the base job (a job file's document, or {} for
// the defaults) with its pages left out and its devmode asking for the paper. Throws
// JobFileError as the job file reader does.
host::JobSpec MakeRunJob(const nlohmann::ordered_json& base, const std::string& sourceName,
                         const std::string& baseDirectory, const PaperChoice& paper);

// The job of a document on each paper its pages ask for (MakeRunJob), made once per paper.
class PaperJobs {
 public:
  PaperJobs(nlohmann::ordered_json base, std::string sourceName, std::string baseDirectory);
  // Stays valid as long as the set.
  const host::JobSpec& For(const PaperChoice& paper);

 private:
  nlohmann::ordered_json base_;
  std::string sourceName_;
  std::string baseDirectory_;
  std::vector<std::pair<PaperChoice, std::unique_ptr<host::JobSpec>>> jobs_;
};

// What a page on the paper of `job` (a job of PaperJobs) asks of the device context when the
// page before it was on other paper.
host::PageReset ResetTo(const host::JobSpec& job);

struct PrintRequest {
  std::string document;
  // What messages and the job call the document when its path does not say (a copy of it);
  // empty: its path.
  std::string documentName;
  std::optional<std::string> jobFile;  // without it, the default job
  std::string pages;                   // empty: every page
  std::string modulePath;
  // Where progress ("page 3 of 12"), warnings and notes go, one line each without the line
  // feed; with `quiet`, only warnings.
  std::function<void(const std::string&)> message;
  bool quiet = false;
  // Where the jobs' streams go, one after the other, as they grow; without it they are
  // gathered in the result.
  host::SpoolSink output;
  // Plays one job whose pages come from `options.pages` and whose stream goes to
  // `options.sink`, filling `trace` with its trace; the host's player unless a caller or a test
  // puts another in.
  std::function<void(const host::JobSpec&, const host::PlayOptions& options, std::string& trace)>
      play;
};

struct PrintResult {
  std::vector<std::uint8_t> bytes;  // every job's stream, one after the other, without `output`
  size_t size = 0;                  // the bytes of every job's stream
  std::string trace;
  int pages = 0;
  int jobs = 0;
};

// Prints the document's pages as one job: the job starts on the first page's paper and a page
// on other paper resets the device context to it (host::PageReset). Each page is drawn as the
// job comes to it and the stream goes out as it grows. Throws PdfError
// for a document that cannot be printed, JobFileError for a bad job file and HostError when
// the host fails.
PrintResult PrintDocument(const PrintRequest& request);

}  // namespace vq::input
