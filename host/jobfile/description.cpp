// The "description" section: the printer description and its defaults.

#include "jobfile/reader.h"

namespace vq::host::jobfile {

using namespace vq::host;

namespace {

// ---------------------------------------------------------------------------------------------
// Defaults of the printer description and the public devmode, as data.

struct FeatureDefault {
  const char* keyword;
  const char* option;
};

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
};

// One item of a default command sequence: literal bytes, or a callback when `literal` is null.
struct CommandDefault {
  const char* literal;
  DWORD callback;
};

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
    {nullptr, 2},
    {nullptr, 9},
    {nullptr, 20},
    {nullptr, 11},
};
constexpr CommandDefault kDefaultJobEnd[] = {
    {kPrinterReset, 0},
    {kUniversalExit, 0},
};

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
    result.push_back(std::move(command));
  }
  return result;
}

}  // namespace

void Reader::ReadDescription(const Json& section, const std::string& path,
                             PrinterDescription& description) const {
  CheckKeys(section, path,
            {"features", "customData", "resolution", "margins", "bands", "commands"});
  for (const auto& [key, value] : section.items()) {
    const std::string p = Member(path, key);
    if (key == "features") {
      ExpectObject(value, p);
      description.features.clear();
      for (const auto& [feature, option] : value.items()) {
        const std::string fp = Member(p, feature);
        const std::string keyword = ToCodePage(feature, fp);
        if (keyword.empty()) Fail(fp, "a feature keyword may not be empty");
        description.features[keyword] = Text8(option, fp);
      }
    }
    if (key == "customData") description.customData = Text8(value, p);
    if (key == "resolution")
      description.resolution = static_cast<LONG>(Integer(value, p, 1, 32767));
    if (key == "bands") description.bands = static_cast<int>(Integer(value, p, 0, 1024));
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
    if (key == "commands") {
      CheckKeys(value, p, {"jobStart", "pageStart", "pageEnd", "jobEnd"});
      for (const auto& [sequence, items] : value.items()) {
        auto& target = sequence == "jobStart"    ? description.commands.jobStart
                       : sequence == "pageStart" ? description.commands.pageStart
                       : sequence == "pageEnd"   ? description.commands.pageEnd
                                                 : description.commands.jobEnd;
        target = Commands(items, Member(p, sequence));
      }
    }
  }
}

std::vector<CommandItem> Reader::Commands(const Json& value, const std::string& path) const {
  ExpectArray(value, path);
  std::vector<CommandItem> items;
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string p = Index(path, i);
    CommandItem item;
    if (value[i].is_string()) {
      item.kind = CommandItem::Kind::Literal;
      item.bytes = ByteString(value[i], p);
    } else if (value[i].is_object()) {
      CheckKeys(value[i], p, {"callback", "params"});
      item.kind = CommandItem::Kind::Callback;
      item.callback = Dword(Required(value[i], p, "callback"), Member(p, "callback"));
      if (const Json* params = Find(value[i], "params")) {
        item.params = Dwords(*params, Member(p, "params"));
      }
    } else {
      Fail(p, "must be a string of bytes or {\"callback\": N}, not " + TypeName(value[i]));
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace vq::host::jobfile

namespace vq::host {

using namespace jobfile;

PrinterDescription DefaultPrinterDescription() {
  PrinterDescription description;
  for (const auto& feature : kDefaultFeatures) {
    description.features[feature.keyword] = feature.option;
  }
  description.commands.jobStart = CommandsOf(kDefaultJobStart);
  description.commands.jobEnd = CommandsOf(kDefaultJobEnd);
  return description;
}

}  // namespace vq::host
