#include "cups/PdfJobs.h"

#include <cups/cups.h>

#include <optional>

#include "PdfDocument.h"
#include "PdfPrint.h"
#include "jobfile.h"

namespace vq::cups {

bool OptionsChoosePaper(const std::string& options) {
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  bool chosen = false;
  for (const char* name : {"media", "PageSize", "PageRegion"}) {
    chosen = chosen || cupsGetOption(name, count, parsed) != nullptr;
  }
  cupsFreeOptions(count, parsed);
  return chosen;
}

struct PdfJobReader::State {
  std::optional<input::PdfDocument> document;
  nlohmann::ordered_json base;
  std::string sourceName;
  bool paperChosen = false;
  std::function<void(const std::string&)> warn;
  std::optional<input::PaperJobs> papers;   // the job on each paper, without a chosen one
  host::JobSpec job;                        // the job of the paper chosen
  std::optional<input::PaperChoice> paper;  // the paper of the page before
  bool started = false;
  int index = 0;                        // the next page, from 0
  std::optional<input::PageSize> size;  // its size, once read
  std::string fault;

  // The size of the next page; nothing at the end or at a fault.
  std::optional<input::PageSize> NextSize() {
    if (!fault.empty() || !document || index >= document->PageCount()) return std::nullopt;
    if (!size) {
      try {
        size = document->SizeOf(index);
      } catch (const input::PdfError& e) {
        fault = e.what();
        return std::nullopt;
      }
    }
    return size;
  }
};

PdfJobReader::PdfJobReader(const std::string& path, const std::string& name,
                           const nlohmann::ordered_json& base, const std::string& sourceName,
                           bool paperChosen, std::function<void(const std::string&)> warn)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.base = base;
  s.sourceName = sourceName;
  s.paperChosen = paperChosen;
  s.warn = std::move(warn);
  try {
    s.document.emplace(path, name);
  } catch (const input::PdfError& e) {
    s.fault = e.what();
    return;
  }
  for (const std::string& w : s.document->TakeWarnings()) s.warn(w);
}

PdfJobReader::~PdfJobReader() = default;

const std::string& PdfJobReader::fault() const { return state_->fault; }

int PdfJobReader::PageCount() const { return state_->document ? state_->document->PageCount() : 0; }

bool PdfJobReader::NextJob(host::JobSpec& job) {
  State& s = *state_;
  if (s.started) return false;  // the document is one job
  const std::optional<input::PageSize> size = s.NextSize();
  if (!size) return false;
  s.started = true;
  if (s.paperChosen) {
    s.job = host::ParseJob(s.base, s.sourceName, "/");
    s.job.pages.clear();
    job = s.job;
  } else {
    s.papers.emplace(s.base, s.sourceName, "/");
    s.paper = input::ChoosePaper(size->width, size->height);
    job = s.papers->For(*s.paper);
  }
  return true;
}

bool PdfJobReader::NextPage(host::Page& page) {
  State& s = *state_;
  if (!s.started) return false;
  const std::optional<input::PageSize> size = s.NextSize();
  if (!size) return false;
  // Without a paper chosen, each page goes on its own: a page on other paper than the one
  // before resets the device context to it.
  const host::JobSpec* paperJob = &s.job;
  std::optional<input::PaperChoice> paper;
  if (s.papers) {
    paper = input::ChoosePaper(size->width, size->height);
    paperJob = &s.papers->For(*paper);
  }
  input::PageDrawing drawing;
  try {
    drawing = s.document->Draw(s.index, input::GeometryFor(*paperJob, *size));
  } catch (const input::PdfError& e) {
    s.fault = e.what();
    return false;
  }
  for (const std::string& w : drawing.warnings) {
    s.warn("page " + std::to_string(s.index + 1) + ": " + w);
  }
  page = input::PageOf(drawing);
  if (paper && !(*paper == *s.paper)) page.reset = input::ResetTo(*paperJob);
  if (paper) s.paper = paper;
  ++s.index;
  s.size.reset();
  return true;
}

PdfJobs ReadPdfJobs(const std::string& path, const std::string& name,
                    const nlohmann::ordered_json& base, const std::string& sourceName,
                    bool paperChosen, const std::function<void(const std::string&)>& warn) {
  PdfJobs result;
  PdfJobReader reader(path, name, base, sourceName, paperChosen, warn);
  for (host::JobSpec job; reader.NextJob(job);) {
    for (host::Page page; reader.NextPage(page);) job.pages.push_back(std::move(page));
    result.jobs.push_back(std::move(job));
    job = host::JobSpec{};
  }
  result.fault = reader.fault();
  return result;
}

}  // namespace vq::cups
