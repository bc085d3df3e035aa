// A PDF document as the host's job: its pages drawn by the PDF input, on the paper the CUPS
// job chose or, when it chose none, on the paper each page asks for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobspec.h"

namespace vq::cups {

struct PdfJobs {
  std::vector<host::JobSpec> jobs;  // the document's job (none without pages), pages complete
  std::string fault;                // empty, or why the reading stopped after those pages
};

// The job of a PDF document read as it is played: each sheet is drawn only when the job comes to
// it. `base` is the job document (JobDocument); with `paperChosen` every page goes on its paper,
// otherwise each on the paper nearest its size, the job starting on the first page's and a sheet
// on other paper than the one before resetting the device context to it. `warn` receives what the
// PDF input warns about, one sentence each. Faults name the document `name` (the file at `path` may
// be the filter's copy of it). `pageRanges` ("1-3,5", empty for all) chooses the pages. A page of
// the job is a sheet: it holds as many of the document's pages as the devmode's pagesPerSheetIndex
// asks, laid out as a print processor lays them (input/pdf's SheetPlacement), and begins with the
// sheet's layout for the plug-in's watermarks. A job that asks for an orientation (dmOrientation)
// has its paper turned so.
class PdfJobReader {
 public:
  PdfJobReader(const std::string& path, const std::string& name, const nlohmann::ordered_json& base,
               const std::string& sourceName, bool paperChosen,
               std::function<void(const std::string&)> warn, const std::string& pageRanges = {});
  ~PdfJobReader();
  PdfJobReader(const PdfJobReader&) = delete;
  PdfJobReader& operator=(const PdfJobReader&) = delete;
  // The document's job, ready for its pages (none in `job.pages`); false when there is no page
  // or the reading stopped at a fault, and after the job was given.
  bool NextJob(host::JobSpec& job);
  // The next page of the job NextJob gave; false at the end or at a fault.
  bool NextPage(host::Page& page);
  // Empty, or why the reading stopped after the pages given.
  const std::string& fault() const;
  // The pages the document has (0 when it cannot be opened).
  int PageCount() const;
  // The pages it prints: those of the page ranges, else all.
  int PrintedPageCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole document read at once, as PdfJobReader reads it.
PdfJobs ReadPdfJobs(const std::string& path, const std::string& name,
                    const nlohmann::ordered_json& base, const std::string& sourceName,
                    bool paperChosen, const std::function<void(const std::string&)>& warn);

// Whether the options name a paper (media, PageSize or PageRegion).
bool OptionsChoosePaper(const std::string& options);

// The options' page-ranges, or empty.
std::string OptionsPageRanges(const std::string& options);

}  // namespace vq::cups
