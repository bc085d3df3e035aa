#include "settings/XmlConfig.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/SiblingFiles.h"
#include "core/TextCompare.h"
#include "win32/heap.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

// The component whose presence says that a document is meant for this plug-in.
constexpr char16_t kComponentName[] = u"Tolvek";

constexpr char16_t kComponentsPath[] = u"device/software/component";
constexpr char16_t kFeaturesPath[] = u"//helper/features/feature";
constexpr char16_t kSwitchNamesPath[] = u"switch//name";
constexpr char16_t kCaseNamesPath[] = u"case//name";
constexpr char16_t kDefaultCasePath[] = u"case_default";
constexpr char16_t kNameElement[] = u"name";
constexpr char16_t kDataElement[] = u"data";

constexpr char16_t kMarginFeature[] = u"VQ_Emulate_Margins";
constexpr char16_t kMarginSwitch[] = u"Paper_Dimensions";

// Devmode paper sizes are tenths of a millimetre.
constexpr double kInchesPerTenthMillimetre = 0.003937008;
// Margin data counts 1/1200 inch.
constexpr std::int64_t kMarginUnitsPerInch = 1200;
constexpr size_t kMarginCount = 4;
// Larger than any paper's margin; keeps the arithmetic far from overflow.
constexpr std::int64_t kLargestMarginUnits = 1'000'000;

// A file name as the printer feature gives it: at most this many characters.
constexpr size_t kFileNameUnits = 256;
constexpr char16_t kXmlExtension[] = u".XML";

// A name element's text against a wanted name: equal without regard to letter case, and
// never a match for an empty name.
bool NameMatches(std::u16string_view text, std::u16string_view wanted) {
  return !wanted.empty() && EqualsIgnoringCase(text, wanted);
}

// The parent of the first name element that `path` selects below `scope` with the wanted
// text; empty when none has it.
XmlNode ParentOfNamed(const XmlDocument& xml, XmlNode scope, std::u16string_view path,
                      std::u16string_view wanted) {
  for (XmlNode name : xml.Select(scope, path)) {
    if (NameMatches(xml.Text(name), wanted)) return xml.Parent(name);
  }
  return XmlNode();
}

bool NamesThisPlugin(const XmlDocument& xml) {
  for (XmlNode component : xml.Select(xml.Document(), kComponentsPath)) {
    for (XmlNode name : xml.Select(component, kNameElement)) {
      if (NameMatches(xml.Text(name), kComponentName)) return true;
    }
  }
  return false;
}

PWSTR CopyToLocalHeap(std::u16string_view text) {
  auto* copy = static_cast<PWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  return copy;
}

// A configuration file must be a plain name in the driver directory: a name that carries a
// directory, a drive or a step upward would reach files the driver does not own.
bool IsConfigFileName(PCWSTR fileName) {
  size_t length = 0;
  if (FAILED(StringCchLengthW(fileName, kFileNameUnits, &length))) return false;
  const std::u16string_view name(fileName, length);
  if (name.find_first_of(u"\\/:") != std::u16string_view::npos) return false;
  if (name.find(u"..") != std::u16string_view::npos) return false;
  constexpr std::u16string_view extension(kXmlExtension);
  if (name.size() < extension.size()) return false;
  return EqualsIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

// The paper's key in the margin switch: width and length in inches with two decimals,
// "8.50x11.00" for Letter.
std::u16string PaperKey(const DEVMODEW& devmode) {
  char key[64];
  std::snprintf(key, sizeof key, "%1.2fx%1.2f", devmode.dmPaperWidth * kInchesPerTenthMillimetre,
                devmode.dmPaperLength * kInchesPerTenthMillimetre);
  std::u16string wide;
  for (const char* c = key; *c != 0; ++c) wide.push_back(static_cast<char16_t>(*c));
  return wide;
}

bool IsMarginSeparator(char16_t c) {
  return c == u'_' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// One margin: an optional sign and decimal digits, nothing else.
std::optional<std::int64_t> ParseMargin(std::u16string_view token) {
  size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == u'+' || token[at] == u'-')) negative = token[at++] == u'-';
  if (at == token.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; at < token.size(); ++at) {
    if (token[at] < u'0' || token[at] > u'9') return std::nullopt;
    value = value * 10 + (token[at] - u'0');
    if (value > kLargestMarginUnits) return std::nullopt;
  }
  return negative ? -value : value;
}

// The four margins of the data, split at underscores and blanks; margins the data leaves out
// are 0. Nothing when one of them is not a number.
std::optional<std::array<std::int64_t, kMarginCount>> ParseMargins(std::u16string_view data) {
  std::array<std::int64_t, kMarginCount> margins{};
  size_t count = 0;
  size_t at = 0;
  while (count < kMarginCount) {
    while (at < data.size() && IsMarginSeparator(data[at])) ++at;
    if (at == data.size()) break;
    size_t end = at;
    while (end < data.size() && !IsMarginSeparator(data[end])) ++end;
    const std::optional<std::int64_t> margin = ParseMargin(data.substr(at, end - at));
    if (!margin) return std::nullopt;
    margins[count++] = *margin;
    at = end;
  }
  return margins;
}

// A margin in device pixels at `dpi`, or nothing when it is negative or leaves no printable
// width of the paper's `extent` pixels between itself and the margin opposite.
std::optional<LONG> MarginPixels(std::int64_t units, ULONG dpi, LONG extent) {
  if (units < 0) return std::nullopt;
  const std::int64_t pixels = units * dpi / kMarginUnitsPerInch;
  if (2 * pixels >= extent) return std::nullopt;
  return static_cast<LONG>(pixels);
}

struct LocalText {
  PWSTR text = nullptr;
  ~LocalText() {
    if (text != nullptr) LocalFree(text);
  }
};

}  // namespace

bool OpenConfigDocument(ConfigDocument& document, PCWSTR fullPath) noexcept {
  document.usable_ = false;
  document.features_.clear();
  if (fullPath == nullptr) return false;
  if (!document.xml_.Load(fullPath) || !NamesThisPlugin(document.xml_)) return false;
  document.features_ = document.xml_.Select(document.xml_.Document(), kFeaturesPath);
  document.usable_ = true;
  return true;
}

PWSTR LookupSwitchData(const ConfigDocument& document, PCWSTR featureName, PCWSTR switchName,
                       PCWSTR caseName) noexcept {
  if (!document.usable_ || featureName == nullptr || switchName == nullptr || caseName == nullptr) {
    return nullptr;
  }
  const XmlDocument& xml = document.xml_;
  XmlNode feature;
  for (XmlNode candidate : document.features_) {
    if (NameMatches(xml.Text(xml.FirstChild(candidate, kNameElement)), featureName)) {
      feature = candidate;
      break;
    }
  }
  if (!feature) return nullptr;

  const XmlNode switchElement = ParentOfNamed(xml, feature, kSwitchNamesPath, switchName);
  if (!switchElement) return nullptr;
  XmlNode caseElement = ParentOfNamed(xml, switchElement, kCaseNamesPath, caseName);
  if (!caseElement) {
    const std::vector<XmlNode> defaults = xml.Select(switchElement, kDefaultCasePath);
    if (defaults.empty()) return nullptr;
    caseElement = defaults.front();
  }
  const std::u16string data = xml.Text(xml.FirstChild(caseElement, kDataElement));
  if (data.empty()) return nullptr;
  return CopyToLocalHeap(data);
}

bool ReadXmlPaperMargins(PDEVOBJ devobj, const DEVMODEW* publicDevmode, GDIINFO* gdiInfo,
                         PCWSTR fileName) noexcept {
  if (devobj == nullptr || publicDevmode == nullptr || gdiInfo == nullptr || fileName == nullptr) {
    return false;
  }
  if (!IsConfigFileName(fileName)) return false;
  std::u16string key;
  try {
    key = PaperKey(*publicDevmode);
  } catch (...) {
    return false;
  }

  const LocalText path{SiblingFilePath(devobj->hPrinter, fileName)};
  if (path.text == nullptr) return false;
  ConfigDocument document;
  OpenConfigDocument(document, path.text);
  const LocalText data{LookupSwitchData(document, kMarginFeature, kMarginSwitch, key.c_str())};
  if (data.text == nullptr) return false;

  const auto margins = ParseMargins(data.text);
  if (!margins) return false;
  const bool portrait = publicDevmode->dmOrientation == DMORIENT_PORTRAIT;
  // The landscape pair is measured on the turned sheet, across the other resolution.
  const std::optional<LONG> x =
      portrait ? MarginPixels((*margins)[0], gdiInfo->ulLogPixelsX, gdiInfo->szlPhysSize.cx)
               : MarginPixels((*margins)[2], gdiInfo->ulLogPixelsY, gdiInfo->szlPhysSize.cx);
  const std::optional<LONG> y =
      portrait ? MarginPixels((*margins)[1], gdiInfo->ulLogPixelsY, gdiInfo->szlPhysSize.cy)
               : MarginPixels((*margins)[3], gdiInfo->ulLogPixelsX, gdiInfo->szlPhysSize.cy);
  if (!x || !y) return false;
  gdiInfo->ptlPhysOffset = {*x, *y};
  return true;
}

}  // namespace vq
