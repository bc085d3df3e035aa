// What an IPP job asks for, as the job path reads it: the job's attributes (as PAPPL resolves
// them against the printer's defaults) become the options the CUPS filter reads, so that a job
// that comes through the printer application runs with the same settings as the same job
// through a CUPS queue of the driver.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "cups/FilterJob.h"

namespace vq::printerapp {

struct JobTicket {
  unsigned long jobId = 0;
  std::string user;
  std::string title;
  int copies = 1;
  std::string media;      // PWG media size name; empty where the job names no paper
  std::string source;     // media-source
  std::string type;       // media-type
  std::string sides;      // "one-sided", "two-sided-long-edge", ...
  std::string colorMode;  // print-color-mode once "auto" is resolved
  int resolution = 0;     // dots per inch, 0 for the printer's default
  int orientation = 0;    // orientation-requested, 0 for none
  // The driver's own options by their IPP names (vq-job-retention, vq-hold-key, ...).
  std::vector<std::pair<std::string, std::string>> vendor;
  std::time_t created = 0;
};

// The arguments the filter would be given for the job. Values the printer does not offer are
// left out, so that the description's defaults apply; free text reaches the job path exactly as
// given. The options text holds the hold key: it is never to be logged.
cups::FilterArguments FilterArgumentsFor(const JobTicket& ticket);

// The option text of one name and value, quoted for cupsParseOptions.
std::string OptionText(std::string_view name, std::string_view value);

}  // namespace vq::printerapp
