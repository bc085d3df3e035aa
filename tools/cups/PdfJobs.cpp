#include "cups/PdfJobs.h"

#include <cups/cups.h>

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

PdfJobs ReadPdfJobs(const std::string& path, const std::string& name,
                    const nlohmann::ordered_json& base, const std::string& sourceName,
                    bool paperChosen, const std::function<void(const std::string&)>& warn) {
  PdfJobs result;
  std::optional<input::PdfDocument> document;
  try {
    document.emplace(path, name);
  } catch (const input::PdfError& e) {
    result.fault = e.what();
    return result;
  }
  for (const std::string& w : document->TakeWarnings()) warn(w);
  std::optional<input::PaperChoice> runPaper;
  for (int index = 0; index < document->PageCount(); ++index) {
    input::PageSize size;
    try {
      size = document->SizeOf(index);
    } catch (const input::PdfError& e) {
      result.fault = e.what();
      return result;
    }
    if (paperChosen) {
      if (result.jobs.empty()) {
        result.jobs.push_back(host::ParseJob(base, sourceName, "/"));
        result.jobs.back().pages.clear();
      }
    } else {
      const input::PaperChoice paper = input::ChoosePaper(size.width, size.height);
      if (!runPaper || !(*runPaper == paper)) {
        result.jobs.push_back(input::MakeRunJob(base, sourceName, "/", paper));
        runPaper = paper;
      }
    }
    host::JobSpec& job = result.jobs.back();
    input::PageDrawing drawing;
    try {
      drawing = document->Draw(index, input::GeometryFor(job, size));
    } catch (const input::PdfError& e) {
      result.fault = e.what();
      return result;
    }
    for (const std::string& w : drawing.warnings) {
      warn("page " + std::to_string(index + 1) + ": " + w);
    }
    job.pages.push_back(input::PageOf(drawing));
  }
  return result;
}

}  // namespace vq::cups
