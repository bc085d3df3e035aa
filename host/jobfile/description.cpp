// The "description" section: the printer description and its defaults.

#include "featureoptions.h"
#include "jobfile/reader.h"

namespace vq::host::jobfile {

using namespace vq::host;

namespace {

// ---------------------------------------------------------------------------------------------
// Defaults of the printer description and the public devmode, as data.

struct FeatureDefault {
  // Both strings go into the features map as they stand, without the code page conversion that a
  // job file's features get, so keep them ASCII.
  const char* keyword;
  const char* option;
};

// The printer takes custom paper up to 8.5 x 14 inches (in thousandths of a millimetre).
constexpr char kCustomRange[] = "215900_355600";

// A colour VQ printer in vector mode.
constexpr FeatureDefault kDefaultFeatures[] = {
    {"GraphicsMode", "VQGL2MODE"},
    {"VQColorMode", "COLOR_MODE"},
    {"VQPDLType", "PDL_PCL5"},
    {"VQPrinterCode", "VQRN620"},
    {"VQMaxResolution", "PDM_600DPI"},
    {"VQPJLEncoding", "UTF8"},
    {"VQJobAccounting", "VQJOBACCT_JOBACNT_TIMESTAMP"},
    {"TextAsBlack", "FALSE"},
    {"DuplexUnit", "INSTALLED"},
    {"JobRetention", "INSTALLED"},
    {"ManualDuplex", "INSTALLED"},
    {"ActualCustomRange", kCustomRange},
};

// One item of a default command sequence: literal bytes, or a callback when `literal` is null;
// at its place in the document setup when `docSetup` is not 0.
struct CommandDefault {
  // Copied as a C string, so a default command cannot contain a zero byte.
  const char* literal;
  DWORD callback;
  // Because 0 means no place, these tables cannot express docSetup.0, although a job file can.
  int docSetup = 0;
};

// The percent sign ends the hex escape. The reset below has to be split into two literals because
// E is itself a hex digit and would be drawn into the escape.
constexpr const char kUniversalExit[] = "\x1b%-12345X";
// clang-format off
constexpr const char kPrinterReset[] = "\x1b" "E";
// clang-format on

// A PCL 5 job frame: universal exit, the plug-in's PJL header, the language switch, a reset,
// the plug-in's job set-up; at the end a reset and universal exit.
constexpr CommandDefault kDefaultJobStart[] = {
    {kUniversalExit, 0},
    {nullptr, 1},
    {nullptr, 5},
    {nullptr, 4},
    {nullptr, 3},
    {nullptr, 10},
    {nullptr, 8},
    {nullptr, 13},
    {nullptr, 14},
    {nullptr, 16},
    {"@PJL ENTER LANGUAGE=PCL\r\n", 0},
    {kPrinterReset, 0},
    {nullptr, 11, 18},
};
// The reset must come before the universal exit, which leaves the printer language that
// understands it. Neither item has a place, so CommandsOf leaves their order unset.
constexpr CommandDefault kDefaultJobEnd[] = {
    {kPrinterReset, 0},
    {kUniversalExit, 0},
};

// Keeps the table's order and takes its length from the array type. The row {nullptr, 9, 14}
// becomes callback 9 with order docSetup 14, while {nullptr, 1} becomes callback 1 with no order.
template <size_t N>
std::vector<CommandItem> CommandsOf(const CommandDefault (&items)[N]) {
  std::vector<CommandItem> result;
  for (const auto& item : items) {
    CommandItem command;
    if (item.literal != nullptr) {
      command.kind = CommandItem::Kind::Literal;
      command.bytes = item.literal;
    } else {
      command.kind = CommandItem::Kind::Callback;
      command.callback = item.callback;
    }
    if (item.docSetup != 0) command.order = CommandOrder{CommandSection::DocSetup, item.docSetup};
    result.push_back(std::move(command));
  }
  return result;
}

// The features whose options send commands: a VQ colour printer's paper sizes with their PCL
// page-size codes, trays, resolutions with the unit of measure and raster resolution, copies,
// and orientation and duplex through the plug-in's callbacks.
struct OptionDefault {
  const char* keyword;
  std::int64_t value;
  const char* literal;  // the command, or null
  DWORD callback;       // a callback command when not 0
  LONG paperWidth = 0;  // tenths of a millimetre
  LONG paperLength = 0;
  const char* formName = nullptr;
  // The printer's logical page on the paper: its left edge's distance from the paper's left
  // edge in portrait and in landscape, in decipoints.
  double logicalOffsetPortrait = 0;
  double logicalOffsetLandscape = 0;
};
struct OptionCommandsDefault {
  const char* keyword;
  // Empty when no devmode field selects an option, as for Copies.
  const char* devmodeField;
  const char* defaultOption;
  int docSetup;         // its place in the document setup
  const char* command;  // sent whatever is selected, or null
  // May be null provided that optionCount is 0, since the loop in DefaultOptionCommands then does
  // not touch it.
  const OptionDefault* options;
  size_t optionCount;
};

constexpr OptionDefault kResolutions[] = {
    {"300DPI", 300, "\x1b&u300D\x1b*t300R", 0},
    {"600DPI", 600, "\x1b&u600D\x1b*t600R", 0},
    {"1200DPI", 1200, "\x1b&u1200D\x1b*t1200R", 0},
};
constexpr DWORD kOrientationCallback = 2;
constexpr OptionDefault kOrientations[] = {
    {"PORTRAIT", 1, nullptr, kOrientationCallback},
    {"LANDSCAPE_CC90", 2, nullptr, kOrientationCallback},
};
// The printer's logical page begins 1/4 inch in from the left edge of a paper in portrait and
// 0.2 inch in landscape, a little less on metric papers (71 and 59 dots at 300 dpi).
constexpr double kInchPortrait = 180.0, kInchLandscape = 144.0;
constexpr double kMetricPortrait = 170.4, kMetricLandscape = 141.6;
constexpr DWORD kCustomPaperCallback = 9;
// clang-format off
constexpr OptionDefault kPaperSizes[] = {
    {"LETTER", 1, "\x1b&l2A", 0, 2159, 2794, "Letter", kInchPortrait, kInchLandscape},
    {"LEGAL", 5, "\x1b&l3A", 0, 2159, 3556, "Legal", kInchPortrait, kInchLandscape},
    {"EXECUTIVE", 7, "\x1b&l1A", 0, 1842, 2667, "Executive", kInchPortrait, kInchLandscape},
    {"A4", 9, "\x1b&l26A", 0, 2100, 2970, "A4", kMetricPortrait, kMetricLandscape},
    {"A5", 11, "\x1b&l25A", 0, 1480, 2100, "A5", kMetricPortrait, kMetricLandscape},
    {"B5", 13, "\x1b&l45A", 0, 1820, 2570, "B5 (JIS)", kMetricPortrait, kMetricLandscape},
    {"ENV_10", 20, "\x1b&l81A", 0, 1048, 2413, "Envelope #10", kInchPortrait, kInchLandscape},
    {"ENV_DL", 27, "\x1b&l90A", 0, 1100, 2200, "Envelope DL", kMetricPortrait, kMetricLandscape},
    {"ENV_C5", 28, "\x1b&l91A", 0, 1620, 2290, "Envelope C5", kMetricPortrait, kMetricLandscape},
    {"ENV_B5", 34, "\x1b&l100A", 0, 1760, 2500, "Envelope B5", kMetricPortrait, kMetricLandscape},
    {"ENV_MONARCH", 37, "\x1b&l80A", 0, 984, 1905, "Envelope Monarch", kInchPortrait,
     kInchLandscape},
    // The sheet's size, then the plug-in's custom paper command selects it.
    {"CUSTOMSIZE", 256, "\x1b&f{paperWidth}I\x1b&f{paperLength}J", kCustomPaperCallback, 0, 0,
     nullptr, kInchPortrait, kInchLandscape},
};
// After the page size (and after the plug-in's custom paper command, whose page size resets the
// top margin and picture frame and whose registration, reckoned for paper centred in the custom
// range, this one replaces), every paper command puts the printer's origin at the printable
// origin and makes the vector picture frame the printable area: top margin 0, the logical page
// registered by the printable origin's distance from it, the frame's size; and raster turns
// with the page, as the device's pixels do.
// At the start of each page the registration again, for the page's side of the sheet: the
// printer mirrors it on the back of a duplex sheet, so there it goes mirrored.
constexpr char kRegisterSide[] = "\x1b&l{sideRegistrationLeft}u{sideRegistrationTop}Z";
constexpr char kRegisterAtPrintableOrigin[] =
    "\x1b&l0e{registrationLeft}u{registrationTop}Z\x1b*c{frameWidth}x{frameLength}Y\x1b*r0F";
// clang-format on
constexpr OptionDefault kInputSlots[] = {
    {"AUTOSELECT", 7, "\x1b&l7H", 0}, {"MANUALFEED", 4, "\x1b&l2H", 0},
    {"ENVFEEDER", 5, "\x1b&l6H", 0},  {"TRAY1", 257, "\x1b&l8H", 0},
    {"TRAY2", 258, "\x1b&l1H", 0},    {"TRAY3", 259, "\x1b&l4H", 0},
};
// NONE has the callback as well, so simplex also yields a command rather than leaving the duplex
// state unsaid.
constexpr DWORD kDuplexCallback = 20;
constexpr OptionDefault kDuplexModes[] = {
    {"NONE", 1, nullptr, kDuplexCallback},
    {"VERTICAL", 2, nullptr, kDuplexCallback},
    {"HORIZONTAL", 3, nullptr, kDuplexCallback},
};
// The plug-in's media callback names the media; the option only records the choice.
constexpr OptionDefault kMediaTypes[] = {
    {"PLAIN", 257, nullptr, 0},      {"PREPRINTED", 258, nullptr, 0},
    {"LETTERHEAD", 259, nullptr, 0}, {"TRANSPARENCY", 260, nullptr, 0},
    {"LABELS", 261, nullptr, 0},     {"CARDSTOCK", 262, nullptr, 0},
};
// The colour mode the plug-in reads; the devmode's colour choice selects it.
constexpr OptionDefault kColourModes[] = {
    {"COLOR_MODE", 2, nullptr, 0},
    {"MONOCHROME_MODE", 1, nullptr, 0},
};
// With neither literal nor callback, these options get no command; they just record the choice.
constexpr OptionDefault kCollation[] = {
    {"OFF", 0, nullptr, 0},
    {"ON", 1, nullptr, 0},
};

// The places share docSetup with the last two rows of kDefaultJobStart, which take 14 and 18.
// Callback 9 thus sits between InputSlot at 13 and Duplex at 16, and callback 11 between MediaType
// at 17 and Collate at 19. Look at both tables before moving or adding a row. Copies has no
// options and sends its template whatever is selected.
constexpr OptionCommandsDefault kDefaultOptionCommands[] = {
    {"VQColorMode", "dmColor", "COLOR_MODE", 4, nullptr, kColourModes, std::size(kColourModes)},
    {"Resolution", "dmPrintQuality", "600DPI", 5, nullptr, kResolutions, std::size(kResolutions)},
    {"Orientation", "dmOrientation", "PORTRAIT", 10, nullptr, kOrientations,
     std::size(kOrientations)},
    {"PaperSize", "dmPaperSize", "LETTER", 12, nullptr, kPaperSizes, std::size(kPaperSizes)},
    {"InputSlot", "dmDefaultSource", "AUTOSELECT", 13, nullptr, kInputSlots,
     std::size(kInputSlots)},
    {"Duplex", "dmDuplex", "NONE", 16, nullptr, kDuplexModes, std::size(kDuplexModes)},
    {"MediaType", "dmMediaType", "PLAIN", 17, nullptr, kMediaTypes, std::size(kMediaTypes)},
    {"Collate", "dmCollate", "OFF", 19, nullptr, kCollation, std::size(kCollation)},
    {"Copies", "", "", 20, "\x1b&l{copies}X", nullptr, 0},
};

// The order stays unset because an option's command takes its place from the feature that owns it.
// The pointer must not be null; the callers test it first.
CommandItem LiteralCommand(const char* bytes) {
  CommandItem item;
  item.kind = CommandItem::Kind::Literal;
  item.bytes = bytes;
  return item;
}

CommandItem CallbackCommand(DWORD callback) {
  CommandItem item;
  item.kind = CommandItem::Kind::Callback;
  item.callback = callback;
  return item;
}

std::vector<FeatureCommands> DefaultOptionCommands() {
  std::vector<FeatureCommands> features;
  for (const auto& d : kDefaultOptionCommands) {
    FeatureCommands feature;
    feature.keyword = d.keyword;
    feature.devmodeField = d.devmodeField;
    feature.defaultOption = d.defaultOption;
    feature.order = {CommandSection::DocSetup, d.docSetup};
    if (d.command != nullptr) feature.command = LiteralCommand(d.command);
    for (size_t i = 0; i < d.optionCount; ++i) {
      const OptionDefault& o = d.options[i];
      FeatureOption option;
      option.keyword = o.keyword;
      option.value = o.value;
      if (o.literal != nullptr) option.commands.push_back(LiteralCommand(o.literal));
      if (o.callback != 0) option.commands.push_back(CallbackCommand(o.callback));
      if (o.literal != nullptr && o.logicalOffsetPortrait > 0) {
        if (option.commands.back().kind == CommandItem::Kind::Literal) {
          option.commands.back().bytes += kRegisterAtPrintableOrigin;
        } else {
          option.commands.push_back(LiteralCommand(kRegisterAtPrintableOrigin));
        }
        option.pageCommand = LiteralCommand(kRegisterSide);
      }
      option.paperWidth = o.paperWidth;
      option.paperLength = o.paperLength;
      if (o.formName != nullptr) option.formName = o.formName;
      option.logicalOffsetPortrait = o.logicalOffsetPortrait;
      option.logicalOffsetLandscape = o.logicalOffsetLandscape;
      feature.options.push_back(std::move(option));
    }
    features.push_back(std::move(feature));
  }
  return features;
}

// The sections each command sequence may place its items in.
bool SectionFitsSequence(const std::string& sequence, CommandSection section) {
  // For example, docSetup.14 is accepted in jobStart and refused in pageStart.
  if (sequence == "jobStart") {
    return section == CommandSection::JobSetup || section == CommandSection::DocSetup;
  }
  if (sequence == "pageStart") return section == CommandSection::PageSetup;
  if (sequence == "pageEnd") return section == CommandSection::PageFinish;
  // Reached for jobEnd, since ReadDescription has already refused other sequence names.
  return section == CommandSection::DocFinish || section == CommandSection::JobFinish;
}

}  // namespace

void Reader::ReadDescription(const Json& section, const std::string& path,
                             PrinterDescription& description) const {
  CheckKeys(section, path,
            {"features", "customData", "resolution", "margins", "cursorOrigin", "bands", "commands",
             "options", "fontMemory", "fontSubstitutions"});
  for (const auto& [key, value] : section.items()) {
    const std::string p = Member(path, key);
    // The given features are laid over the defaults; null takes a feature away.
    if (key == "features") {
      ExpectObject(value, p);
      for (const auto& [feature, option] : value.items()) {
        const std::string fp = Member(p, feature);
        const std::string keyword = ToCodePage(feature, fp);
        if (keyword.empty()) Fail(fp, "a feature keyword may not be empty");
        if (option.is_null()) {
          description.features.erase(keyword);
          continue;
        }
        description.features[keyword] = Text8(option, fp);
      }
    }
    if (key == "customData") description.customData = Text8(value, p);
    if (key == "fontSubstitutions") {
      ExpectObject(value, p);
      for (const auto& [face, command] : value.items()) {
        const std::string fp = Member(p, face);
        if (face.empty()) Fail(fp, "a face may not be empty");
        const std::string selection = Text8(command, fp);
        for (size_t i = selection.find('#'); i != std::string::npos;
             i = selection.find('#', i + 1)) {
          if (i + 1 >= selection.size() || (selection[i + 1] != 'V' && selection[i + 1] != 'v'))
            Fail(fp, "a \"#\" of the selection command must stand before V (the height)");
        }
        description.fontSubstitutions[face] = selection;
      }
    }
    if (key == "resolution")
      description.resolution = static_cast<LONG>(Integer(value, p, 1, 32767));
    if (key == "bands") description.bands = static_cast<int>(Integer(value, p, 0, 1024));
    if (key == "fontMemory") description.fontMemory = Integer(value, p, 0, kLongMax);
    if (key == "margins") {
      CheckKeys(value, p, {"left", "top", "right", "bottom"});
      for (const auto& [side, margin] : value.items()) {
        const LONG m = static_cast<LONG>(Integer(margin, Member(p, side), 0, kLongMax));
        if (side == "left") description.margins.left = m;
        if (side == "top") description.margins.top = m;
        if (side == "right") description.margins.right = m;
        if (side == "bottom") description.margins.bottom = m;
      }
    }
    if (key == "cursorOrigin") {
      CheckKeys(value, p, {"x", "y"});
      for (const auto& [axis, offset] : value.items()) {
        const LONG o = static_cast<LONG>(Integer(offset, Member(p, axis), -32767, 32767));
        if (axis == "x") description.cursorOrigin.x = o;
        if (axis == "y") description.cursorOrigin.y = o;
      }
    }
    if (key == "commands") {
      CheckKeys(value, p, {"jobStart", "pageStart", "pageEnd", "jobEnd"});
      for (const auto& [sequence, items] : value.items()) {
        auto& target = sequence == "jobStart"    ? description.commands.jobStart
                       : sequence == "pageStart" ? description.commands.pageStart
                       : sequence == "pageEnd"   ? description.commands.pageEnd
                                                 : description.commands.jobEnd;
        target = Commands(items, Member(p, sequence));
        for (size_t i = 0; i < target.size(); ++i) {
          if (target[i].order && !SectionFitsSequence(sequence, target[i].order->section)) {
            Fail(Member(Index(Member(p, sequence), i), "order"),
                 std::string("the section ") + SectionName(target[i].order->section) +
                     " does not go out with " + sequence);
          }
        }
      }
    }
    if (key == "options") ReadOptionCommands(value, p, description.optionCommands);
  }
}

// Splits at the first dot: "docSetup.14" gives the section docSetup and position 14. In
// "docSetup.1.4" the remainder "1.4" is not all digits and is refused.
CommandOrder Reader::Order(const Json& value, const std::string& path) const {
  const std::string text = String(value, path);
  const size_t dot = text.find('.');
  const auto section = SectionByName(text.substr(0, dot));
  // Without a dot, substr takes the whole text, so a bare "docSetup" finds its section and needs
  // the separate test for the dot. Fail must not return here, as the section is dereferenced
  // below.
  if (dot == std::string::npos || !section) {
    Fail(path,
         "must be SECTION.POSITION with a section of jobSetup, docSetup, pageSetup, pageFinish, "
         "docFinish, jobFinish, not \"" +
             text + "\"");
  }
  const std::string digits = text.substr(dot + 1);
  // Five digits at most, with no sign, ensure that stoi can neither throw nor overflow. Leading
  // zeros are allowed: "00014" is 14.
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    Fail(path,
         "the position after the dot must be a number from 0 to 99999, not \"" + digits + "\"");
  }
  return CommandOrder{*section, std::stoi(digits)};
}

// Reads the command of a feature or of one of its options. Unlike an item in Commands, it may not
// have an "order", because the feature gives the place for all its commands.
CommandItem Reader::OptionCommand(const Json& value, const std::string& path) const {
  CommandItem item;
  if (value.is_string()) {
    item.kind = CommandItem::Kind::Literal;
    item.bytes = ByteString(value, path);
    std::string fault;
    // Option commands are templates with placeholders such as {copies}, so a bad one is reported
    // here with its path, before a job is run with it.
    if (!CheckCommandTemplate(item.bytes, fault)) Fail(path, fault);
    return item;
  }
  if (!value.is_object()) {
    Fail(path, "must be a string of bytes or {\"callback\": N}, not " + TypeName(value));
  }
  CheckKeys(value, path, {"callback", "params"});
  item.kind = CommandItem::Kind::Callback;
  item.callback = Dword(Required(value, path, "callback"), Member(path, "callback"));
  if (const Json* params = Find(value, "params")) {
    item.params = Dwords(*params, Member(path, "params"));
  }
  return item;
}

// A feature given here replaces the description's feature of that name (null removes it);
// the others keep theirs.
void Reader::ReadOptionCommands(const Json& value, const std::string& path,
                                std::vector<FeatureCommands>& features) const {
  ExpectObject(value, path);
  for (const auto& [keyword, item] : value.items()) {
    const std::string p = Member(path, keyword);
    const std::string name = ToCodePage(keyword, p);
    if (name.empty()) Fail(p, "a feature keyword may not be empty");
    const auto existing = std::find_if(features.begin(), features.end(),
                                       [&](const FeatureCommands& f) { return f.keyword == name; });
    if (item.is_null()) {
      if (existing != features.end()) features.erase(existing);
      continue;
    }
    CheckKeys(item, p, {"devmode", "default", "order", "command", "options"});
    FeatureCommands feature;
    feature.keyword = name;
    feature.order = Order(Required(item, p, "order"), Member(p, "order"));
    if (const Json* v = Find(item, "devmode")) {
      feature.devmodeField = String(*v, Member(p, "devmode"));
      if (!IsSelectingDevmodeField(feature.devmodeField)) {
        Fail(Member(p, "devmode"),
             "\"" + feature.devmodeField +
                 "\" cannot select an option; use dmOrientation, dmPaperSize, dmDefaultSource, "
                 "dmPrintQuality, dmColor, dmDuplex, dmCollate or dmMediaType");
      }
    }
    if (const Json* v = Find(item, "command")) {
      feature.command = OptionCommand(*v, Member(p, "command"));
    }
    if (const Json* options = Find(item, "options")) {
      const std::string op = Member(p, "options");
      ExpectObject(*options, op);
      for (const auto& [optionKeyword, spec] : options->items()) {
        const std::string sp = Member(op, optionKeyword);
        CheckKeys(spec, sp, {"value", "command", "pageCommand", "paper", "form", "logicalOffset"});
        FeatureOption option;
        option.keyword = ToCodePage(optionKeyword, sp);
        if (const Json* v = Find(spec, "value")) {
          option.value = Integer(*v, Member(sp, "value"), 0, kDwordMax);
        }
        if (const Json* v = Find(spec, "command")) {
          const std::string cp = Member(sp, "command");
          if (v->is_array()) {
            for (size_t i = 0; i < v->size(); ++i) {
              option.commands.push_back(OptionCommand((*v)[i], Index(cp, i)));
            }
          } else {
            option.commands.push_back(OptionCommand(*v, cp));
          }
        }
        if (const Json* v = Find(spec, "pageCommand")) {
          option.pageCommand = OptionCommand(*v, Member(sp, "pageCommand"));
        }
        if (const Json* v = Find(spec, "paper")) {
          const std::string pp = Member(sp, "paper");
          ExpectArray(*v, pp);
          if (v->size() != 2) Fail(pp, "must be [width, length] in tenths of a millimetre");
          option.paperWidth = static_cast<LONG>(Integer((*v)[0], Index(pp, 0), 1, 32767));
          option.paperLength = static_cast<LONG>(Integer((*v)[1], Index(pp, 1), 1, 32767));
        }
        if (const Json* v = Find(spec, "form")) option.formName = String(*v, Member(sp, "form"));
        if (const Json* v = Find(spec, "logicalOffset")) {
          const std::string lp = Member(sp, "logicalOffset");
          CheckKeys(*v, lp, {"portrait", "landscape"});
          for (const auto& [orientation, offset] : v->items()) {
            const double o = Number(offset, Member(lp, orientation));
            if (o < 0 || o > 7200) Fail(Member(lp, orientation), "must be 0 to 7200 decipoints");
            if (orientation == "portrait") option.logicalOffsetPortrait = o;
            if (orientation == "landscape") option.logicalOffsetLandscape = o;
          }
        }
        feature.options.push_back(std::move(option));
      }
      if (!feature.devmodeField.empty()) {
        for (const auto& option : feature.options) {
          if (!option.value) {
            Fail(Member(op, option.keyword),
                 "needs a \"value\": the " + feature.devmodeField + " that selects it");
          }
        }
      }
    }
    if (const Json* v = Find(item, "default")) {
      feature.defaultOption = ToCodePage(String(*v, Member(p, "default")), Member(p, "default"));
    } else if (!feature.options.empty()) {
      feature.defaultOption = feature.options.front().keyword;
    }
    if (!feature.options.empty() &&
        std::none_of(feature.options.begin(), feature.options.end(),
                     [&](const FeatureOption& o) { return o.keyword == feature.defaultOption; })) {
      Fail(Member(p, "default"), "names no option of " + name);
    }
    if (existing != features.end()) {
      *existing = std::move(feature);
    } else {
      features.push_back(std::move(feature));
    }
  }
}

// Reads one command sequence in array order. A plain string is the short form of {"bytes": ...},
// and an object without "bytes" must be a callback. The bytes are not checked as a template, as
// those of an option command are.
std::vector<CommandItem> Reader::Commands(const Json& value, const std::string& path) const {
  ExpectArray(value, path);
  std::vector<CommandItem> items;
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string p = Index(path, i);
    CommandItem item;
    if (value[i].is_string()) {
      item.kind = CommandItem::Kind::Literal;
      item.bytes = ByteString(value[i], p);
    } else if (value[i].is_object() && value[i].contains("bytes")) {
      // An object with both "bytes" and "callback" lands here and is refused, since "callback" is
      // not among the keys allowed.
      CheckKeys(value[i], p, {"bytes", "order"});
      item.kind = CommandItem::Kind::Literal;
      item.bytes = ByteString(value[i]["bytes"], Member(p, "bytes"));
    } else if (value[i].is_object()) {
      CheckKeys(value[i], p, {"callback", "params", "order"});
      item.kind = CommandItem::Kind::Callback;
      item.callback = Dword(Required(value[i], p, "callback"), Member(p, "callback"));
      if (const Json* params = Find(value[i], "params")) {
        item.params = Dwords(*params, Member(p, "params"));
      }
    } else {
      Fail(p, "must be a string of bytes, {\"bytes\": ...} or {\"callback\": N}, not " +
                  TypeName(value[i]));
    }
    // A string has no room for an order, so literal bytes that need a place must use the object
    // form.
    if (value[i].is_object()) {
      if (const Json* order = Find(value[i], "order"))
        item.order = Order(*order, Member(p, "order"));
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace vq::host::jobfile

namespace vq::host {

using namespace jobfile;

// Builds a new description on each call, so a caller may change its copy freely. Fields not set
// here, among them the page sequences, margins and resolution, keep the initial values of
// PrinterDescription.
PrinterDescription DefaultPrinterDescription() {
  PrinterDescription description;
  for (const auto& feature : kDefaultFeatures) {
    description.features[feature.keyword] = feature.option;
  }
  description.commands.jobStart = CommandsOf(kDefaultJobStart);
  description.commands.jobEnd = CommandsOf(kDefaultJobEnd);
  description.optionCommands = DefaultOptionCommands();
  return description;
}

}  // namespace vq::host
