// What a job will really run with, as a user checks it before printing: the printer features
// the plug-in does not know, and the features and devmodes after the plug-in's defaults.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "jobspec.h"
#include "player.h"

namespace vq::tools {

// One sentence per printer feature of the job's description that neither the plug-in nor the
// printer description knows, and per option the plug-in does not tell apart from the others
// for a feature whose options it compares. Each names its key path.
std::vector<std::string> FeatureWarnings(const host::JobSpec& job);

// Prints the warnings on standard error, "vqprint: warning: " before each.
void ReportFeatureWarnings(const host::JobSpec& job);

// The job's printer features, public devmode (in the job file's form) and private devmode
// (every field with its offset and value, the hold key hidden), as JSON.
nlohmann::ordered_json JobSettingsJson(const host::JobSpec& job, const host::JobDevmodes& devmodes);

// `vqprint settings JOB`: plays the job as far as its devmodes and prints JobSettingsJson.
int ShowJobSettings(const std::string& jobPath, const std::string& modulePath);

}  // namespace vq::tools
