#include "cups/PdfJobs.h"

#include <cups/cups.h>

#include <optional>

#include "PdfDocument.h"
#include "PdfPrint.h"
#include "SheetPlacement.h"
#include "jobfile.h"
#include "sheetlayout.h"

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

std::string OptionsPageRanges(const std::string& options) {
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  const char* ranges = cupsGetOption("page-ranges", count, parsed);
  std::string text = ranges != nullptr ? ranges : "";
  cupsFreeOptions(count, parsed);
  return text;
}

struct PdfJobReader::State {
  std::optional<input::PdfDocument> document;
  nlohmann::ordered_json base;
  std::string sourceName;
  bool paperChosen = false;
  std::optional<bool> landscape;  // the orientation the job asks for, if it asks
  bool halfTurn = false;          // the sheets turned half a turn, as the devmode asks
  std::function<void(const std::string&)> warn;
  host::JobSpec job;                               // the job, on the paper chosen
  std::optional<input::PaperJobs> papers;          // the job on each paper, without one chosen
  std::optional<input::PaperChoice> paper;         // the paper of the sheet before
  std::optional<input::SheetPlacement> placement;  // where pages land on its sheets
  bool started = false;
  std::vector<int> order;               // the pages to print, from 0
  size_t next = 0;                      // the next of them
  std::optional<input::PageSize> size;  // its size, once read
  std::string fault;

  // The size of the next page; nothing at the end or at a fault.
  std::optional<input::PageSize> NextSize() {
    if (!fault.empty() || !document || next >= order.size()) return std::nullopt;
    if (!size) {
      try {
        size = document->SizeOf(order[next]);
      } catch (const input::PdfError& e) {
        fault = e.what();
        return std::nullopt;
      }
    }
    return size;
  }

  // The paper a page of this size goes on when the job chose none: the nearest form, turned
  // as the job asks or else as the page is.
  input::PaperChoice PaperFor(const input::PageSize& page) const {
    input::PaperChoice choice = input::ChoosePaper(page.width, page.height);
    if (landscape) choice.landscape = *landscape;
    return choice;
  }
};

namespace {

// The fields of the job document's public or private devmode, if it has them.
nlohmann::ordered_json* DevmodeFields(nlohmann::ordered_json& base, const char* part) {
  if (!base.is_object()) return nullptr;
  const auto devmode = base.find("devmode");
  if (devmode == base.end() || !devmode->is_object()) return nullptr;
  const auto fields = devmode->find(part);
  if (fields == devmode->end() || !fields->is_object()) return nullptr;
  return &*fields;
}

// The orientation the job document's devmode asks for, if it names one.
std::optional<bool> RequestedLandscape(nlohmann::ordered_json& base) {
  nlohmann::ordered_json* fields = DevmodeFields(base, "public");
  if (fields == nullptr) return std::nullopt;
  const auto orientation = fields->find("dmOrientation");
  if (orientation == fields->end() || !orientation->is_number_integer()) return std::nullopt;
  return orientation->get<std::int64_t>() == 2;
}

// Whether the devmode asks for the sheet turned half a turn (rotateBy180), taken out of it: the
// pages are turned where they are placed, so the printer prints the sheet upright and its
// registration, reckoned for an upright page, holds.
bool TakeHalfTurn(nlohmann::ordered_json& base) {
  nlohmann::ordered_json* fields = DevmodeFields(base, "private");
  if (fields == nullptr) return false;
  const auto turn = fields->find("rotateBy180");
  if (turn == fields->end()) return false;
  const bool halfTurn = turn->is_number_integer() && turn->get<std::int64_t>() != 0;
  fields->erase(turn);
  return halfTurn;
}

}  // namespace

PdfJobReader::PdfJobReader(const std::string& path, const std::string& name,
                           const nlohmann::ordered_json& base, const std::string& sourceName,
                           bool paperChosen, std::function<void(const std::string&)> warn,
                           const std::string& pageRanges)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.base = base;
  s.sourceName = sourceName;
  s.paperChosen = paperChosen;
  s.landscape = RequestedLandscape(s.base);
  s.halfTurn = TakeHalfTurn(s.base);
  s.warn = std::move(warn);
  try {
    s.document.emplace(path, name);
    const int count = s.document->PageCount();
    if (pageRanges.empty()) {
      for (int page = 0; page < count; ++page) s.order.push_back(page);
    } else {
      for (const int page : input::ParsePageRanges(pageRanges, count, name)) {
        s.order.push_back(page - 1);
      }
    }
  } catch (const input::PdfError& e) {
    s.fault = e.what();
    return;
  }
  for (const std::string& w : s.document->TakeWarnings()) s.warn(w);
}

PdfJobReader::~PdfJobReader() = default;

const std::string& PdfJobReader::fault() const { return state_->fault; }

int PdfJobReader::PageCount() const { return state_->document ? state_->document->PageCount() : 0; }

int PdfJobReader::PrintedPageCount() const { return static_cast<int>(state_->order.size()); }

bool PdfJobReader::NextJob(host::JobSpec& job) {
  State& s = *state_;
  if (s.started) return false;  // the document is one job
  const std::optional<input::PageSize> size = s.NextSize();
  if (!size) return false;
  s.started = true;
  if (s.paperChosen) {
    s.job = host::ParseJob(s.base, s.sourceName, "/");
    s.job.pages.clear();
    s.placement.emplace(s.job, s.halfTurn);
    job = s.job;
  } else {
    s.papers.emplace(s.base, s.sourceName, "/");
    s.paper = s.PaperFor(*size);
    const host::JobSpec& paperJob = s.papers->For(*s.paper);
    s.placement.emplace(paperJob, s.halfTurn);
    job = paperJob;
  }
  return true;
}

bool PdfJobReader::NextPage(host::Page& page) {
  State& s = *state_;
  if (!s.placement) return false;
  // A sheet takes the next pages up to its count; a page on other paper ends the sheet and
  // starts the next, which resets the device context to its paper; a fault ends the sheet with
  // the pages drawn before it.
  host::Page sheet;
  const int first = static_cast<int>(s.next) + 1;
  int slot = 0;
  while (slot < s.placement->pagesPerSheet()) {
    const std::optional<input::PageSize> size = s.NextSize();
    if (!size) break;
    if (s.papers) {
      const input::PaperChoice paper = s.PaperFor(*size);
      if (!(paper == *s.paper)) {
        if (slot > 0) break;
        s.paper = paper;
        const host::JobSpec& paperJob = s.papers->For(paper);
        s.placement.emplace(paperJob, s.halfTurn);
        sheet.reset = input::ResetTo(paperJob);
      }
    }
    const int index = s.order[s.next];
    input::PageDrawing drawing;
    try {
      drawing = s.document->Draw(index, s.placement->Place(slot, *size));
    } catch (const input::PdfError& e) {
      s.fault = e.what();
      break;
    }
    for (const std::string& w : drawing.warnings) {
      s.warn("page " + std::to_string(index + 1) + ": " + w);
    }
    host::Page drawn = input::PageOf(drawing);
    for (host::PageCall& call : drawn.calls) sheet.calls.push_back(std::move(call));
    ++s.next;
    ++slot;
    s.size.reset();
  }
  if (slot == 0) return false;
  // The print processor's layout of the sheet, which the logical pages' watermarks follow.
  sheet.calls.insert(sheet.calls.begin(), host::SheetLayoutCall(s.placement->Layout(
                                              first, slot, static_cast<int>(s.order.size()))));
  page = std::move(sheet);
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
