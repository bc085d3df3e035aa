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

// The side of a sheet: the front (or a simplex sheet), the back of a sheet bound on its long
// edge (ESC&l1S) or on its short edge (ESC&l2S).
inline constexpr int kFrontSide = 0;
inline constexpr int kLongEdgeBack = 1;
inline constexpr int kShortEdgeBack = 2;

// What the host fills a literal option command's parameters from: the devmode (copies, paper
// size, orientation), the device resolution, the printable area's margins and the selected
// paper's logical page.
struct TemplateValues {
  const DEVMODEW& devmode;
  LONG resolution = 600;
  Margins margins;
  double logicalOffsetPortrait = 0;  // decipoints
  double logicalOffsetLandscape = 0;
  // The side of the sheet a page goes on: the printer mirrors its registration on the back of
  // a duplex sheet, along the binding edge's axis, so the side registration is mirrored back.
  int backSide = kFrontSide;
};

// Checks the parameters of a literal option command: "{copies}", "{resolution}",
// "{paperWidth}", "{paperLength}" (decipoints), "{registrationLeft}", "{registrationTop}" (the
// left and top offset registration, in decipoints, that put the printer's cursor origin at the
// printable origin; none for a paper without its logical page), "{sideRegistrationLeft}",
// "{sideRegistrationTop}" (the same for the page's side of the sheet: on the back of a duplex
// sheet, mirrored as the printer mirrors it), "{frameWidth}", "{frameLength}" (the printable area
// in decipoints, as the page is oriented), "{{" for a brace. False with `fault` saying which
// parameter the host cannot fill.
bool CheckCommandTemplate(std::string_view bytes, std::string& fault);
// The command with its parameters filled.
std::string FillCommandTemplate(std::string_view bytes, const TemplateValues& values);

// The largest custom paper the described printer takes, in thousandths of a millimetre, from
// its "ActualCustomRange" feature ("WIDTH_LENGTH", as the plug-in reads it); none when the
// feature is missing or either number is not positive.
struct CustomPaperRange {
  long width = 0;
  long length = 0;
};
std::optional<CustomPaperRange> CustomRangeOf(const PrinterDescription& description);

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
// `backSide` is the side of the sheet the page starting goes on (kFrontSide outside a page).
std::vector<CommandItem> CommandsAt(const PrinterDescription& description,
                                    const std::vector<CommandItem>& sequence,
                                    CommandSection sequenceSection,
                                    std::initializer_list<CommandSection> sections,
                                    const DEVMODEW& devmode, int backSide = kFrontSide);

}  // namespace vq::host
