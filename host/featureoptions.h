// The printer description's option commands: which option of each feature the job selects,
// kept in step with the public devmode as the universal driver keeps them, and the commands
// that go out at each point of the job in the description's order.
#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jobspec.h"

namespace vq::host {

// "jobSetup", "docSetup", "pageSetup", "pageFinish", "docFinish", "jobFinish".
const char* SectionName(CommandSection section);
std::optional<CommandSection> SectionByName(std::string_view name);

// The public devmode fields that can select a feature's option.
bool IsSelectingDevmodeField(std::string_view field);

// What the host fills a literal option command's parameters from: the devmode (copies, paper
// size, orientation), the device resolution, the printable area's margins and the selected
// paper's logical page.
struct TemplateValues {
  const DEVMODEW& devmode;
  LONG resolution = 600;
  Margins margins;
  double logicalOffsetPortrait = 0;  // decipoints
  double logicalOffsetLandscape = 0;
};

// Checks the parameters of a literal option command: "{copies}", "{resolution}",
// "{paperWidth}", "{paperLength}" (decipoints), "{registrationLeft}", "{registrationTop}" (the
// left and top offset registration, in decipoints, that put the printer's cursor origin at the
// printable origin), "{frameWidth}", "{frameLength}" (the printable area in decipoints, as the
// page is oriented), "{{" for a brace. False with `fault` saying which parameter the host
// cannot fill.
bool CheckCommandTemplate(std::string_view bytes, std::string& fault);
// The command with its parameters filled.
std::string FillCommandTemplate(std::string_view bytes, const TemplateValues& values);

// What the job file itself set, as opposed to what it left to the defaults.
struct ExplicitSettings {
  std::set<std::string> features;      // feature keywords the job's `features` names
  std::set<std::string> publicFields;  // public devmode fields the job sets
  bool resolution = false;             // the description's resolution
};

// Selects one option of every feature with option commands and records it in the
// description's features, so that the plug-in's feature queries answer it: an option the job
// names explicitly wins and sets the devmode field to its value; otherwise the devmode field
// selects the option with its value. The selected paper gives the devmode its size and form
// name; the selected resolution becomes the device resolution. A value no option has falls
// back to the feature's default, with a note in job.notes.
void SelectFeatureOptions(JobSpec& job, const ExplicitSettings& given);

// The commands that go out at one point of the job: the items of `sequence` (whose own section
// is `sequenceSection`) and the selected options' commands, of the given sections, in section
// order and by position; a sequence item goes before an option command at the same position.
// Option commands come with their parameters filled.
std::vector<CommandItem> CommandsAt(const PrinterDescription& description,
                                    const std::vector<CommandItem>& sequence,
                                    CommandSection sequenceSection,
                                    std::initializer_list<CommandSection> sections,
                                    const DEVMODEW& devmode);

}  // namespace vq::host
