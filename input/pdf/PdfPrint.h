// Printing a PDF document: its pages become jobs of drawing calls, played through the host
// and the plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PageDrawing.h"
#include "PdfDocument.h"
#include "jobspec.h"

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

struct PrintRequest {
  std::string document;
  std::optional<std::string> jobFile;  // without it, the default job
  std::string pages;                   // empty: every page
  std::string modulePath;
  // Where progress ("page 3 of 12"), warnings and notes go, one line each without the line
  // feed; with `quiet`, only warnings.
  std::function<void(const std::string&)> message;
  bool quiet = false;
  // Plays one job; the host's player unless a test puts another in.
  std::function<void(const host::JobSpec&, std::vector<std::uint8_t>& bytes, std::string& trace)>
      play;
};

struct PrintResult {
  std::vector<std::uint8_t> bytes;  // every job's stream, one after the other
  std::string trace;
  int pages = 0;
  int jobs = 0;
};

// Prints the document's pages, runs of pages of one paper as one job each. Throws PdfError
// for a document that cannot be printed, JobFileError for a bad job file and HostError when
// the host fails.
PrintResult PrintDocument(const PrintRequest& request);

}  // namespace vq::input
