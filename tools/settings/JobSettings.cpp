#include "settings/JobSettings.h"

#include <cstdio>

#include "core/TextCompare.h"
#include "devmode/DevmodeRecord.h"
#include "jobfile.h"
#include "settings/FeatureNames.h"
#include "settings/RenderDevmode.h"
#include "win32/text.h"

namespace vq::tools {
namespace {

std::string FeaturePath(const std::string& feature) {
  nlohmann::json key = feature;
  return "description.features[" + key.dump() + "]";
}

}  // namespace

std::vector<std::string> FeatureWarnings(const host::JobSpec& job) {
  std::vector<std::string> warnings;
  for (const auto& [feature, option] : job.description.features) {
    // The printer description's own option features: the host, not the plug-in, turns their
    // options into printer commands, and an option it does not offer is traced when played.
    bool described = false;
    for (const auto& own : job.description.optionCommands) {
      described = described || own.keyword == feature;
    }
    // A colour-tag block of the custom data names its features in its "[...]" headers.
    described =
        described || job.description.customData.find("[" + feature + "]") != std::string::npos;
    if (described) continue;
    const FeatureName* known = FindFeatureName(Utf8ToUtf16(feature));
    if (known == nullptr) {
      warnings.push_back(FeaturePath(feature) +
                         ": no feature of this name is read by the plug-in or defined by the "
                         "printer description; it changes nothing");
      continue;
    }
    if (known->check == FeatureOptions::Any) continue;
    const std::u16string wide = Utf8ToUtf16(option);
    bool matches = false;
    std::string list;
    for (PCWSTR entry : known->options) {
      const std::u16string_view keyword(entry);
      matches =
          matches || (known->check == FeatureOptions::Exact ? wide == keyword
                                                            : EqualsIgnoringCase(wide, keyword));
      list += (list.empty() ? "" : ", ") + Utf16ToUtf8(keyword);
    }
    if (!matches) {
      warnings.push_back(FeaturePath(feature) + ": the plug-in does not know the option \"" +
                         option + "\" (it knows " + list +
                         (known->check == FeatureOptions::Exact ? ", in this letter case" : "") +
                         ")");
    }
  }
  return warnings;
}

void ReportFeatureWarnings(const host::JobSpec& job) {
  for (const std::string& warning : FeatureWarnings(job)) {
    std::fprintf(stderr, "vqprint: warning: %s\n", warning.c_str());
  }
  // What the host noticed while it selected the description's options (an option it does not
  // offer) changes the job as much: the user hears of it too, not only the trace.
  for (const std::string& note : job.notes) {
    std::fprintf(stderr, "vqprint: warning: %s\n", note.c_str());
  }
}

nlohmann::ordered_json JobSettingsJson(const host::JobSpec& job,
                                       const host::JobDevmodes& devmodes) {
  nlohmann::ordered_json features = nlohmann::ordered_json::object();
  for (const auto& [feature, option] : job.description.features) features[feature] = option;
  nlohmann::ordered_json privateFields = nlohmann::ordered_json::object();
  const bool whole = devmodes.privateRecord.size() == kRenderDevmodeSize;
  if (whole) privateFields = DevmodeToJson(devmodes.privateRecord, true);
  return {{"features", features},
          {"devmode",
           {{"public", host::PublicDevmodeToJson(devmodes.publicDevmode)},
            {"private", privateFields}}}};
}

int ShowJobSettings(const std::string& jobPath, const std::string& modulePath) {
  const host::JobSpec job = host::LoadJobFile(jobPath);
  ReportFeatureWarnings(job);
  const host::JobDevmodes devmodes =
      host::PrepareJobDevmodes(job, modulePath, DevmodeFieldResolver());
  if (devmodes.privateRecord.size() != kRenderDevmodeSize) {
    std::fprintf(
        stderr,
        "vqprint: the plug-in's private devmode has %zu bytes, not %zu; its fields are not shown\n",
        devmodes.privateRecord.size(), kRenderDevmodeSize);
  }
  std::printf("%s\n", JobSettingsJson(job, devmodes).dump(2).c_str());
  return 0;
}

}  // namespace vq::tools
