// A PDF document as the host's jobs: its pages drawn by the PDF input, on the paper the CUPS
// job chose or, when it chose none, on the paper each page asks for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobspec.h"

namespace vq::cups {

struct PdfJobs {
  std::vector<host::JobSpec> jobs;  // each a run of pages on one paper, pages complete
  std::string fault;                // empty, or why the reading stopped after those pages
};

// `base` is the job document (JobDocument); with `paperChosen` every page goes on its paper,
// otherwise runs of pages of one size each become a job on the paper nearest that size.
// `warn` receives what the PDF input warns about, one sentence each. Faults name the document
// `name` (the file at `path` may be the filter's copy of it).
PdfJobs ReadPdfJobs(const std::string& path, const std::string& name,
                    const nlohmann::ordered_json& base, const std::string& sourceName,
                    bool paperChosen, const std::function<void(const std::string&)>& warn);

// Whether the options name a paper (media, PageSize or PageRegion).
bool OptionsChoosePaper(const std::string& options);

}  // namespace vq::cups
