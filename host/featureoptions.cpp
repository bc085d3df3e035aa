/*
 * Turns the options a printer description offers for each feature into printer commands.
 * SelectFeatureOptions settles one option per feature from the job's named choices, its devmode or
 * the feature's default, and writes the result back into both the description's features map and
 * the devmode. CommandsAt then reads that map, fills the parameters in the chosen options' literal
 * commands and merges them with a given command sequence, ordered by section and position.
 * Selection therefore has to run first, or the commands follow whatever the map held before, or
 * the defaults. The templates share one walker, so checking a template and filling it accept the
 * same syntax.
 */
#include "featureoptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "jobfile/reader.h"
#include "publicfields.h"
#include "win32/text.h"

namespace vq::host {
namespace {

struct SectionNameEntry {
  CommandSection section;
  const char* name;
};
// Both SectionName and SectionByName read this table, so a name converts to a section and back
// unchanged.
constexpr SectionNameEntry kSectionNames[] = {
    {CommandSection::JobSetup, "jobSetup"},   {CommandSection::DocSetup, "docSetup"},
    {CommandSection::PageSetup, "pageSetup"}, {CommandSection::PageFinish, "pageFinish"},
    {CommandSection::DocFinish, "docFinish"}, {CommandSection::JobFinish, "jobFinish"},
};

// The public devmode fields that may select an option.
constexpr std::string_view kSelectingFields[] = {
    "dmOrientation", "dmPaperSize", "dmDefaultSource", "dmPrintQuality",
    "dmColor",       "dmDuplex",    "dmCollate",       "dmMediaType",
};

// A field outside the list gives null even if it is a public devmode field, and so does the empty
// name of a feature that no devmode field drives. Callers take null to mean that the devmode has
// no say in the feature.
const PublicField* FindSelectingField(std::string_view name) {
  for (const auto field : kSelectingFields) {
    if (name == field) return FindPublicField(name);
  }
  return nullptr;
}

// The parameters a literal option command may hold.
enum class Parameter {
  Copies,
  Resolution,
  PaperWidth,
  PaperLength,
  RegistrationLeft,
  RegistrationTop,
  SideRegistrationLeft,
  SideRegistrationTop,
  FrameWidth,
  FrameLength
};
struct ParameterName {
  Parameter parameter;
  std::string_view name;
};
// WalkTemplate looks names up here and lists them in its fault text. A new parameter needs an
// enumerator, an entry here and a case in ParameterValue; without the case it would print as 0.
constexpr ParameterName kParameters[] = {
    {Parameter::Copies, "copies"},
    {Parameter::Resolution, "resolution"},
    {Parameter::PaperWidth, "paperWidth"},
    {Parameter::PaperLength, "paperLength"},
    {Parameter::RegistrationLeft, "registrationLeft"},
    {Parameter::RegistrationTop, "registrationTop"},
    {Parameter::SideRegistrationLeft, "sideRegistrationLeft"},
    {Parameter::SideRegistrationTop, "sideRegistrationTop"},
    {Parameter::FrameWidth, "frameWidth"},
    {Parameter::FrameLength, "frameLength"},
};

constexpr double kDecipointsPerInch = 720.0;

// Decipoints (1/720 inch) of a length in tenths of a millimetre.
double Decipoints(SHORT tenthsOfMillimetre) {
  // There are 254 tenths of a millimetre to the inch, so a paper width of 2100 gives 2100 * 720 /
  // 254 = 5952.76 decipoints.
  return static_cast<double>(tenthsOfMillimetre) * kDecipointsPerInch / 254.0;
}

// Decipoints of a length in device pixels.
double PixelDecipoints(LONG pixels, LONG resolution) {
  // The resolution must not be zero; ParameterValue ensures that by putting 600 in place of a
  // value that is not positive. At 600 pixels per inch, 100 pixels are 120 decipoints.
  return static_cast<double>(pixels) * kDecipointsPerInch / static_cast<double>(resolution);
}

// The printer's registration is reckoned on the physical page whatever the orientation: the
// left offset moves the logical page along the paper's width, the top offset down its length.
// In portrait the logical page's left edge moves to the printable origin's and the top margin
// (0) to its top; in landscape the page's top lies along the paper's left edge and its left
// edge along the paper's bottom, so the two offsets trade places and the second moves down.
double ParameterValue(Parameter parameter, const TemplateValues& v) {
  const DEVMODEW& devmode = v.devmode;
  const LONG resolution = v.resolution > 0 ? v.resolution : 600;
  const bool landscape = devmode.dmOrientation == DMORIENT_LANDSCAPE;
  const double left = PixelDecipoints(v.margins.left, resolution);
  const double top = PixelDecipoints(v.margins.top, resolution);
  switch (parameter) {
    case Parameter::Copies:
      // A devmode with zero or negative copies still asks for one.
      return std::max<long>(devmode.dmCopies, 1);
    case Parameter::Resolution:
      return resolution;
    case Parameter::PaperWidth:
      return std::round(Decipoints(devmode.dmPaperWidth));
    case Parameter::PaperLength:
      return std::round(Decipoints(devmode.dmPaperLength));
    // A paper whose logical page the description does not give is not registered.
    case Parameter::RegistrationLeft:
    case Parameter::SideRegistrationLeft: {
      // The portrait offset decides for both orientations: without it the landscape offset is not
      // used either.
      if (v.logicalOffsetPortrait <= 0) return 0;
      // In portrait, a left margin of 120 decipoints and a logical offset of 180 give -60, a move
      // to the left. Only the side variant changes sign, and only on a long-edge back, where the
      // same page gives 60.
      const double u = landscape ? top : left - v.logicalOffsetPortrait;
      return parameter == Parameter::SideRegistrationLeft && v.backSide == kLongEdgeBack ? -u : u;
    }
    case Parameter::RegistrationTop:
    case Parameter::SideRegistrationTop: {
      if (v.logicalOffsetPortrait <= 0) return 0;
      // In landscape, an offset of 150 and a left margin of 120 give 30. The side variant is
      // negated on a short-edge back, the counterpart of the long-edge rule for the left offset.
      const double z = landscape ? v.logicalOffsetLandscape - left : top;
      return parameter == Parameter::SideRegistrationTop && v.backSide == kShortEdgeBack ? -z : z;
    }
    case Parameter::FrameWidth:
    case Parameter::FrameLength: {
      // The margins are already those of the turned page, but the paper's size is not, so
      // landscape swaps the paper's sides: the frame's width is then taken from the paper's
      // length, and its length from the paper's width.
      const bool across = (parameter == Parameter::FrameWidth) != landscape;
      const double paper = Decipoints(across ? devmode.dmPaperWidth : devmode.dmPaperLength);
      const LONG margins = parameter == Parameter::FrameWidth ? v.margins.left + v.margins.right
                                                              : v.margins.top + v.margins.bottom;
      // Margins wider than the paper give an empty frame, not a negative one.
      return std::max(paper - PixelDecipoints(margins, resolution), 0.0);
    }
  }
  return 0;
}

// A value as the printer reads it: whole numbers bare, others to two decimals.
std::string FormatValue(double value) {
  // Rounding comes before the test for a whole number, so 11.996 becomes 1200 hundredths and
  // prints as "12". It also turns a tiny negative value into a plain "0".
  const double hundredths = std::round(value * 100.0);
  if (std::fmod(hundredths, 100.0) == 0)
    return std::to_string(static_cast<long long>(hundredths / 100));
  char text[32];
  // At least one decimal is nonzero here, so trimming the zeros stops before the point: 12.5 is
  // written as "12.50" and ends as "12.5".
  std::snprintf(text, sizeof text, "%.2f", hundredths / 100.0);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  return result;
}

// Walks a template: `literal` for each run of plain bytes, `parameter` for each parameter.
// False, with the fault, at the first brace that is neither "{{" nor a known parameter.
template <typename Literal, typename Param>
bool WalkTemplate(std::string_view bytes, std::string& fault, Literal literal, Param parameter) {
  // For "A{{B{copies}" the callbacks get "A", "{", "B" and then Copies. What they received before
  // a fault is not taken back.
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t open = bytes.find('{', at);
    if (open == std::string_view::npos) {
      literal(bytes.substr(at));
      break;
    }
    // The run is empty when the brace comes first or directly follows another parameter, so the
    // callback must accept empty text.
    literal(bytes.substr(at, open - at));
    // The doubled brace has to be tested before the search for a closing one, or "{{" would be
    // read as the start of a parameter name. A "}" outside a parameter needs no doubling and
    // passes as plain text.
    if (open + 1 < bytes.size() && bytes[open + 1] == '{') {
      literal("{");
      at = open + 2;
      continue;
    }
    const size_t close = bytes.find('}', open);
    if (close == std::string_view::npos) {
      fault = "a \"{\" at byte " + std::to_string(open) + " opens no parameter (write \"{{\")";
      return false;
    }
    // The name must match exactly, with no spaces or change of case: "{ copies}" is a fault.
    const std::string_view name = bytes.substr(open + 1, close - open - 1);
    const ParameterName* known = nullptr;
    for (const auto& p : kParameters) {
      if (p.name == name) known = &p;
    }
    if (known == nullptr) {
      std::string names;
      for (const auto& p : kParameters) names += (names.empty() ? "" : ", ") + std::string(p.name);
      fault = "the parameter {" + std::string(name) + "} is not one the host fills (" + names + ")";
      return false;
    }
    parameter(known->parameter);
    at = close + 1;
  }
  return true;
}

// The match is exact, and the first option wins if a keyword occurs twice. The pointer refers into
// the feature's own list, so it lasts only while that list is unchanged.
const FeatureOption* FindOption(const FeatureCommands& feature, std::string_view keyword) {
  for (const auto& option : feature.options) {
    if (option.keyword == keyword) return &option;
  }
  return nullptr;
}

// An option without a value matches nothing, not even 0.
const FeatureOption* FindOptionByValue(const FeatureCommands& feature, std::int64_t value) {
  for (const auto& option : feature.options) {
    if (option.value == value) return &option;
  }
  return nullptr;
}

// The devmode takes what the selected option stands for.
void ApplyOption(const FeatureCommands& feature, const FeatureOption& option, JobSpec& job) {
  DEVMODEW& devmode = job.devmode.publicDevmode;
  // The devmode is changed for a default option too, so that it agrees with the commands that will
  // be sent.
  const PublicField* field = FindSelectingField(feature.devmodeField);
  if (field != nullptr && option.value) SetPublicField(devmode, *field, *option.value);
  // Both sizes must be given; an option with only one leaves the devmode's paper size as it was.
  // ParameterValue later computes the paper and frame parameters from these two fields.
  if (option.paperWidth > 0 && option.paperLength > 0) {
    devmode.dmPaperWidth = static_cast<SHORT>(option.paperWidth);
    devmode.dmPaperLength = static_cast<SHORT>(option.paperLength);
    devmode.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    if (!option.formName.empty()) {
      const std::u16string name = Utf8ToUtf16(option.formName);
      // Clearing the whole field removes the rest of a longer old name, and copying at most one
      // unit less than its size keeps the terminating zero.
      std::fill(std::begin(devmode.dmFormName), std::end(devmode.dmFormName), u'\0');
      std::copy_n(name.begin(), std::min(name.size(), std::size(devmode.dmFormName) - 1),
                  devmode.dmFormName);
      devmode.dmFields |= DM_FORMNAME;
    }
  }
  // A resolution option sets both axes to one value. The description's resolution has to follow,
  // because CommandsAt converts pixel margins to decipoints with it.
  if (field != nullptr && field->shortField == &DEVMODEW::dmPrintQuality && option.value) {
    devmode.dmYResolution = static_cast<SHORT>(*option.value);
    devmode.dmFields |= DM_YRESOLUTION;
    job.description.resolution = static_cast<LONG>(*option.value);
  }
}

// Which option the job selects, and what it noticed on the way.
const FeatureOption* ChooseOption(const FeatureCommands& feature, const JobSpec& job,
                                  const ExplicitSettings& given, std::vector<std::string>& notes) {
  // Null when the default keyword is not among the options; the caller then skips the feature.
  const FeatureOption* fallback = FindOption(feature, feature.defaultOption);
  const auto selected = job.description.features.find(feature.keyword);
  // For a feature driven by a devmode field, an entry in the map counts only if the job set it
  // explicitly; otherwise the devmode decides. A feature without such a field has no other source,
  // so its entry always counts.
  const bool named = selected != job.description.features.end() &&
                     (given.features.count(feature.keyword) != 0 || feature.devmodeField.empty());
  if (named) {
    if (const FeatureOption* option = FindOption(feature, selected->second)) return option;
    notes.push_back("option " + feature.keyword + ": " + selected->second +
                    " is not offered; using " + feature.defaultOption);
    // An explicit choice that is not offered goes straight to the default, without consulting the
    // devmode.
    return fallback;
  }
  const PublicField* field = FindSelectingField(feature.devmodeField);
  if (field == nullptr) return fallback;
  // A form the job names by its name, and not by its number, selects its paper.
  if (given.publicFields.count("dmFormName") != 0 &&
      given.publicFields.count(feature.devmodeField) == 0) {
    const std::string form = Utf16ToUtf8(job.devmode.publicDevmode.dmFormName);
    // Only options with a form name can match, so features other than the paper's pass through
    // here to the comparison by value. A form that no option names also falls through to the
    // value.
    for (const auto& option : feature.options) {
      if (!option.formName.empty() && jobfile::SameLetters(option.formName, form)) return &option;
    }
  }
  const std::int64_t value = PublicFieldValue(job.devmode.publicDevmode, *field);
  if (const FeatureOption* option = FindOptionByValue(feature, value)) return option;
  notes.push_back("option " + feature.keyword + ": " + feature.devmodeField + " " +
                  std::to_string(value) + " is not offered; using " + feature.defaultOption);
  return fallback;
}

// The enumerators' numeric values are the rank, so the order of their declaration decides the
// order in which sections are sent.
int SectionRank(CommandSection section) { return static_cast<int>(section); }

// The selected option of the feature that chooses the paper, if any.
const FeatureOption* SelectedPaper(const PrinterDescription& description) {
  // Only the first feature driven by dmPaperSize is considered, even if its selected option is not
  // found.
  for (const FeatureCommands& feature : description.optionCommands) {
    if (feature.devmodeField != "dmPaperSize") continue;
    const auto selected = description.features.find(feature.keyword);
    return FindOption(
        feature, selected != description.features.end() ? selected->second : feature.defaultOption);
  }
  return nullptr;
}

}  // namespace

const char* SectionName(CommandSection section) {
  for (const auto& entry : kSectionNames) {
    if (entry.section == section) return entry.name;
  }
  return "";
}

std::optional<CommandSection> SectionByName(std::string_view name) {
  for (const auto& entry : kSectionNames) {
    if (name == entry.name) return entry.section;
  }
  return std::nullopt;
}

bool IsSelectingDevmodeField(std::string_view field) {
  return FindSelectingField(field) != nullptr;
}

// The callbacks do nothing; only the walk's verdict and fault text matter. A template that passes
// here is filled to its end by FillCommandTemplate.
bool CheckCommandTemplate(std::string_view bytes, std::string& fault) {
  return WalkTemplate(
      bytes, fault, [](std::string_view) {}, [](Parameter) {});
}

// The fault is dropped: a template that fails the walk yields the text up to the bad brace.
// Templates are therefore to be checked with CheckCommandTemplate beforehand.
std::string FillCommandTemplate(std::string_view bytes, const TemplateValues& values) {
  std::string result;
  std::string fault;
  WalkTemplate(
      bytes, fault, [&](std::string_view text) { result.append(text); },
      [&](Parameter p) { result += FormatValue(ParameterValue(p, values)); });
  return result;
}

std::optional<CustomPaperRange> CustomRangeOf(const PrinterDescription& description) {
  const auto feature = description.features.find("ActualCustomRange");
  if (feature == description.features.end()) return std::nullopt;
  const std::string& text = feature->second;
  long numbers[2] = {0, 0};
  size_t at = 0;
  // Each pass skips underscores, reads digits and then ignores the rest up to the next underscore,
  // so "_1000mm_2000" gives 1000 and 2000. A missing number stays 0, which means no range.
  for (long& number : numbers) {
    while (at < text.size() && text[at] == '_') ++at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      number = std::min(number * 10 + (text[at] - '0'), 1000000000L);
    }
    while (at < text.size() && text[at] != '_') ++at;
  }
  if (numbers[0] <= 0 || numbers[1] <= 0) return std::nullopt;
  return CustomPaperRange{numbers[0], numbers[1]};
}

void SelectFeatureOptions(JobSpec& job, const ExplicitSettings& given) {
  DEVMODEW& devmode = job.devmode.publicDevmode;
  // A resolution the description states is the one the job prints at, unless the devmode asks
  // for another.
  if (given.resolution && given.publicFields.count("dmPrintQuality") == 0) {
    // This has to come before the loop, since ChooseOption picks the resolution option by
    // comparing its value with dmPrintQuality.
    devmode.dmPrintQuality = static_cast<SHORT>(job.description.resolution);
    devmode.dmYResolution = static_cast<SHORT>(job.description.resolution);
  }
  // Features are settled in the description's order, and each sees the devmode as the earlier ones
  // left it. The loop holds references into optionCommands, so nothing called from it may change
  // that list.
  for (const FeatureCommands& feature : job.description.optionCommands) {
    if (feature.options.empty()) continue;
    const FeatureOption* option = ChooseOption(feature, job, given, job.notes);
    if (option == nullptr) continue;
    // Replaces a keyword that is not offered with the one really used. CommandsAt and
    // SelectedPaper look the option up by this entry alone.
    job.description.features[feature.keyword] = option->keyword;
    ApplyOption(feature, *option, job);
  }
}

std::vector<CommandItem> CommandsAt(const PrinterDescription& description,
                                    const std::vector<CommandItem>& sequence,
                                    CommandSection sequenceSection,
                                    std::initializer_list<CommandSection> sections,
                                    const DEVMODEW& devmode, int backSide) {
  struct Placed {
    CommandOrder order;
    CommandItem item;
  };
  const auto wanted = [&](CommandSection section) {
    return std::find(sections.begin(), sections.end(), section) != sections.end();
  };
  TemplateValues values{devmode, description.resolution, description.margins};
  values.backSide = backSide;
  // The logical page offsets belong to the selected paper, so they must be in place before the
  // first template is filled.
  if (const FeatureOption* paper = SelectedPaper(description)) {
    values.logicalOffsetPortrait = paper->logicalOffsetPortrait;
    values.logicalOffsetLandscape = paper->logicalOffsetLandscape;
  }
  std::vector<Placed> placed;
  for (size_t i = 0; i < sequence.size(); ++i) {
    const CommandOrder order =
        sequence[i].order.value_or(CommandOrder{sequenceSection, static_cast<int>(i) + 1});
    // Items of the sequence are copied as they are; only option commands have their parameters
    // filled.
    if (wanted(order.section)) placed.push_back({order, sequence[i]});
  }
  const auto addOptionCommand = [&](const CommandItem& command, const CommandOrder& order) {
    if (!wanted(order.section)) return;
    CommandItem item = command;
    if (item.kind == CommandItem::Kind::Literal)
      item.bytes = FillCommandTemplate(item.bytes, values);
    placed.push_back({order, std::move(item)});
  };
  for (const FeatureCommands& feature : description.optionCommands) {
    // The feature's own command goes out whichever option is selected, and ahead of that option's
    // commands, which share its order.
    if (feature.command) addOptionCommand(*feature.command, feature.order);
    const auto selected = description.features.find(feature.keyword);
    const FeatureOption* option = FindOption(
        feature, selected != description.features.end() ? selected->second : feature.defaultOption);
    if (option != nullptr) {
      for (const CommandItem& command : option->commands) addOptionCommand(command, feature.order);
    }
    if (option != nullptr && option->pageCommand) {
      // A page command ignores the feature's order: position 0 puts it before the sequence's items
      // in page setup, which start at 1 unless they carry their own order.
      addOptionCommand(*option->pageCommand, CommandOrder{CommandSection::PageSetup, 0});
    }
  }
  // The sort must be stable, because equal positions are common: sequence items then stay ahead of
  // option commands, and those keep the order of the features and of each option's list.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.order.section != b.order.section) {
      return SectionRank(a.order.section) < SectionRank(b.order.section);
    }
    return a.order.position < b.order.position;
  });
  std::vector<CommandItem> items;
  items.reserve(placed.size());
  for (auto& p : placed) items.push_back(std::move(p.item));
  return items;
}

}  // namespace vq::host
