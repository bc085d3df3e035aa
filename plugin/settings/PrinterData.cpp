#include "settings/PrinterData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "core/LocalBlock.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/registry.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/text.h"

namespace vq {
namespace {

// Registry paths and value names of this system stay below the platform's path limit.
constexpr size_t kRegistryPathUnits = 260;

constexpr WCHAR kBorderlessFormsKey[] = u"Software\\Corvane\\VQ Unidrv\\Borderless Forms";
static_assert(std::size(kBorderlessFormsKey) <= kRegistryPathUnits);
// A borderless form's value is only looked for; data larger than this is no entry of the
// configuration tools.
constexpr DWORD kBorderlessDataBytes = 260;

constexpr WCHAR kPresetKeyPrefix[] = u"Software\\Corvane\\";
constexpr DWORD kRestrictedUserIdBytes = 520;

// The port handed to the device capabilities; the answer does not depend on it.
constexpr WCHAR kCapabilityPort[] = u"LPT1:";

// A registry key handle, closed when the scope ends.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// One printer-data value read whole: its size is asked first, so that the buffer holds what
// the value really is, whatever any count elsewhere claims. The buffer carries one zero
// UTF-16 unit beyond the value, so text read from it always ends.
class PrinterDataValue {
 public:
  bool Read(HANDLE printer, PCWSTR name) {
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD asked = GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
    if (asked != ERROR_SUCCESS && asked != ERROR_MORE_DATA) return false;
    if (asked == ERROR_SUCCESS) needed = 0;
    if (!block_.Allocate(SIZE_T{needed} + sizeof(WCHAR))) return false;
    DWORD read = 0;
    if (GetPrinterDataW(printer, name, &type, block_.get(), needed, &read) != ERROR_SUCCESS) {
      return false;
    }
    size_ = std::min(read, needed);
    return true;
  }

  const BYTE* data() const { return block_.get(); }
  DWORD size() const { return size_; }

 private:
  LocalBlock block_;
  DWORD size_ = 0;
};

// A count value: exactly four bytes holding a non-zero number.
bool ReadCount(HANDLE printer, PCWSTR name, DWORD* count) {
  BYTE bytes[4] = {};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, name, &type, bytes, sizeof(bytes), &needed) != ERROR_SUCCESS ||
      needed != sizeof(bytes)) {
    return false;
  }
  *count = devmode_bytes::Load32(bytes);
  return *count != 0;
}

// Calls `visit` with each 32-bit entry of a list that its count value announces, in order,
// until it answers true. The count comes from outside: a list holds no more entries than its
// value has bytes for, whatever the count says.
template <typename Visit>
void ForEachListEntry(HANDLE printer, PCWSTR countName, PCWSTR listName, Visit visit) {
  DWORD count = 0;
  if (!ReadCount(printer, countName, &count)) return;
  PrinterDataValue list;
  if (!list.Read(printer, listName)) return;
  const DWORD entries = std::min<DWORD>(count, list.size() / 4);
  for (DWORD i = 0; i < entries; ++i) {
    if (visit(devmode_bytes::Load32(list.data() + 4 * i))) return;
  }
}

bool MaySwitchToManualDuplex(const void* privateDevmode) {
  return DevmodeInt32<devmode::kManualDuplexCleared>(privateDevmode) == 1 &&
         DevmodeInt32<devmode::kManualDuplexSetting>(privateDevmode) == 0 &&
         DevmodeInt16<devmode::kSavedDuplex>(privateDevmode) != 1;
}

void SwitchToManualDuplex(RenderPdev* pdev, void* privateDevmode) {
  SetDevmodeInt32<devmode::kManualDuplexSetting>(privateDevmode, 1);
  pdev->manualDuplexActive = 1;
}

// ---------------------------------------------------------------------------------------------
// Custom-size ranges.

struct CustomRange {
  float minWidth = 0;
  float minLength = 0;
  float maxWidth = 0;
  float maxLength = 0;

  bool Usable() const {
    if (minWidth == 0 || minLength == 0 || maxWidth == 0 || maxLength == 0) return false;
    return minWidth <= maxWidth && minLength <= maxLength && minWidth <= minLength &&
           maxWidth <= maxLength;
  }
  bool Holds(float width, float length) const {
    return minWidth <= width && width <= maxWidth && minLength <= length && length <= maxLength;
  }
};

// The decimal number at the start of the text (after blanks and a plus sign); 0 when there is
// none. Both the ranges and the paper's own size pass through here, so equal text gives equal
// values.
float ParseNumber(const char* text, size_t length) {
  size_t start = 0;
  while (start < length && (text[start] == ' ' || text[start] == '\t')) ++start;
  if (start < length && text[start] == '+') ++start;
  float value = 0;
  const auto [end, error] = std::from_chars(text + start, text + length, value);
  (void)end;
  if (error != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

float ParseNumber(const WCHAR* text, size_t length) {
  char narrow[32];
  size_t kept = 0;
  while (kept < length && kept < sizeof(narrow) && text[kept] < 0x80) {
    narrow[kept] = static_cast<char>(text[kept]);
    ++kept;
  }
  return ParseNumber(narrow, kept);
}

// A paper dimension in tenths of a millimetre as inches rounded to two places, the precision
// the ranges are written in.
float RoundedInches(SHORT tenthsOfMillimetre) {
  const float inches = static_cast<float>(tenthsOfMillimetre) * 0.003937008f;
  char text[64];
  if (FAILED(StringCchPrintfA(text, std::size(text), "%1.2f", static_cast<double>(inches)))) {
    return 0;
  }
  return ParseNumber(text, std::strlen(text));
}

bool IsNumberSeparator(WCHAR unit) { return unit == u'x' || unit == u'_'; }

// One entry of the list: four numbers separated by runs of "x" and "_"; a number that is
// missing reads as 0.
CustomRange ParseRange(const WCHAR* entry, size_t length) {
  float numbers[4] = {};
  size_t found = 0;
  size_t at = 0;
  while (found < std::size(numbers)) {
    while (at < length && IsNumberSeparator(entry[at])) ++at;
    if (at == length) break;
    const size_t start = at;
    while (at < length && !IsNumberSeparator(entry[at])) ++at;
    numbers[found++] = ParseNumber(entry + start, at - start);
  }
  return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Walks at most `count` entries of the "^"-separated list; true at the first usable range that
// does not hold the paper.
bool PaperOutsideSomeRange(const WCHAR* text, size_t units, DWORD count, float width,
                           float length) {
  size_t at = 0;
  DWORD entries = 0;
  while (entries < count) {
    while (at < units && text[at] == u'^') ++at;
    if (at == units) break;
    const size_t start = at;
    while (at < units && text[at] != u'^') ++at;
    ++entries;
    const CustomRange range = ParseRange(text + start, at - start);
    if (range.Usable() && !range.Holds(width, length)) return true;
  }
  return false;
}

// Whether the custom-size list is there (a non-zero count); `outside` tells whether the job's
// paper falls outside one of its ranges.
bool CheckCustomRanges(const DEVMODEW* publicDevmode, HANDLE printer, bool* outside) {
  DWORD count = 0;
  if (!ReadCount(printer, u"VQCustomPaperSizeCount", &count)) return false;
  *outside = false;
  PrinterDataValue list;
  if (!list.Read(printer, u"VQCustomPaperSizeDimensions")) return true;
  const auto* text = reinterpret_cast<const WCHAR*>(list.data());
  const size_t units = WideLength(text, list.size() / sizeof(WCHAR));
  *outside = PaperOutsideSomeRange(text, units, count, RoundedInches(publicDevmode->dmPaperWidth),
                                   RoundedInches(publicDevmode->dmPaperLength));
  return true;
}

// ---------------------------------------------------------------------------------------------
// The job's paper among the spooler's forms.

// The printer's information of level 2 in `block`; null when the spooler has none.
const PRINTER_INFO_2W* ReadPrinterInfo(HANDLE printer, LocalBlock* block) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W) || !block->Allocate(needed) ||
      !GetPrinterW(printer, 2, block->get(), needed, &needed)) {
    return nullptr;
  }
  return reinterpret_cast<const PRINTER_INFO_2W*>(block->get());
}

// Asks a capability twice, for the number of entries and then for the entries, into a block
// of `entryBytes` per entry; the entries written are at most those the first answer
// announced.
int ReadCapability(LPCWSTR device, WORD capability, const DEVMODEW* devmode, size_t entryBytes,
                   LocalBlock* block) {
  const int announced = DeviceCapabilitiesW(device, kCapabilityPort, capability, nullptr, devmode);
  if (announced <= 0 || !block->Allocate(static_cast<SIZE_T>(announced) * entryBytes)) return 0;
  const int written = DeviceCapabilitiesW(device, kCapabilityPort, capability,
                                          reinterpret_cast<LPWSTR>(block->get()), devmode);
  return written <= 0 ? 0 : std::min(written, announced);
}

// Whether the paper the printer lists under the job's paper number is a form that a user
// added to the spooler.
bool PaperIsUserForm(const DEVMODEW* publicDevmode, HANDLE printer) {
  LocalBlock infoBlock;
  const PRINTER_INFO_2W* info = ReadPrinterInfo(printer, &infoBlock);
  if (info == nullptr || info->pPrinterName == nullptr) return false;
  const LPCWSTR device = info->pPrinterName;

  LocalBlock numbers;
  const int paperCount = ReadCapability(device, DC_PAPERS, publicDevmode, sizeof(WORD), &numbers);
  if (paperCount == 0) return false;
  int position = 0;
  for (int i = 0; i < paperCount; ++i) {
    WORD number = 0;
    std::memcpy(&number, numbers.get() + sizeof(WORD) * static_cast<size_t>(i), sizeof(number));
    if (number == static_cast<WORD>(publicDevmode->dmPaperSize)) {
      position = i;
      break;
    }
  }

  LocalBlock names;
  constexpr size_t kNameBytes = kCapabilityNameUnits * sizeof(WCHAR);
  const int nameCount = ReadCapability(device, DC_PAPERNAMES, publicDevmode, kNameBytes, &names);
  // The names are a separate answer: a paper without a name has no form to look up.
  if (position >= nameCount) return false;
  const auto* paperName =
      reinterpret_cast<const WCHAR*>(names.get() + kNameBytes * static_cast<size_t>(position));
  const size_t nameUnits = WideLength(paperName, kCapabilityNameUnits);

  DWORD needed = 0;
  DWORD returned = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
  if (needed < sizeof(FORM_INFO_1W)) return false;
  LocalBlock forms(needed);
  if (!forms || !EnumFormsW(printer, 1, forms.get(), needed, &needed, &returned)) return false;
  returned = std::min<DWORD>(returned, needed / sizeof(FORM_INFO_1W));
  const auto* form = reinterpret_cast<const FORM_INFO_1W*>(forms.get());
  for (DWORD i = 0; i < returned; ++i, ++form) {
    if (form->pName == nullptr || WideLength(form->pName) != nameUnits) continue;
    if (std::char_traits<WCHAR>::compare(form->pName, paperName, nameUnits) == 0) {
      return form->Flags == FORM_USER;
    }
  }
  return false;
}

}  // namespace

void ApplyFormDuplexLimits(RenderPdev* pdev, void* privateDevmode, const DEVMODEW* publicDevmode,
                           HANDLE printer) noexcept {
  if (pdev == nullptr || privateDevmode == nullptr || publicDevmode == nullptr) return;
  if (!MaySwitchToManualDuplex(privateDevmode) ||
      DevmodeInt32<devmode::kResizeToOtherPaper>(privateDevmode) != 0) {
    return;
  }

  const std::int32_t paper = publicDevmode->dmPaperSize;
  ForEachListEntry(printer, u"VQFormCount", u"VQFORMINFOREGDATA", [&](std::uint32_t entry) {
    if (static_cast<std::int32_t>(entry) != paper) return false;
    SwitchToManualDuplex(pdev, privateDevmode);
    return true;
  });

  // Printers with a custom-size list duplex the sizes inside its ranges; the others duplex
  // every form but those a user added.
  bool outside = false;
  if (CheckCustomRanges(publicDevmode, printer, &outside)) {
    if (outside) SwitchToManualDuplex(pdev, privateDevmode);
    return;
  }
  if (PaperIsUserForm(publicDevmode, printer)) SwitchToManualDuplex(pdev, privateDevmode);
}

void ApplyMediaDuplexLimits(RenderPdev* pdev, void* privateDevmode, const DEVMODEW* publicDevmode,
                            HANDLE printer) noexcept {
  if (pdev == nullptr || privateDevmode == nullptr || publicDevmode == nullptr) return;
  if (!MaySwitchToManualDuplex(privateDevmode)) return;

  // The job's media: the public one and those the settings keep for each paper source.
  static_assert(devmode::kUi5404 + 4 == 5408 && devmode::kUi5404 + 12 == 5416);
  const std::uint32_t media[] = {
      publicDevmode->dmMediaType,
      DevmodeUInt32<devmode::kUi3060>(privateDevmode),
      DevmodeUInt32<devmode::kUi3084>(privateDevmode),
      DevmodeUInt32<devmode::kUi5400>(privateDevmode),
      DevmodeUInt32<devmode::kUi5404 + 4>(privateDevmode),
      DevmodeUInt32<devmode::kUi5404 + 12>(privateDevmode),
  };
  ForEachListEntry(printer, u"VQMediaTypeCountRegKey", u"VQMediaTypeInfoRegKey",
                   [&](std::uint32_t entry) {
                     if (std::find(std::begin(media), std::end(media), entry) == std::end(media)) {
                       return false;
                     }
                     SwitchToManualDuplex(pdev, privateDevmode);
                     return true;
                   });
}

void ApplyLetterheadFormLimits(RenderPdev* pdev, const DEVMODEW* publicDevmode,
                               HANDLE printer) noexcept {
  if (pdev == nullptr || publicDevmode == nullptr) return;
  const std::int32_t paper = publicDevmode->dmPaperSize;
  ForEachListEntry(printer, u"VQConstraintFormCount", u"VQCONSTRAINTFORMINFOREGDATA",
                   [&](std::uint32_t entry) {
                     if (static_cast<std::int32_t>(entry) != paper) return false;
                     pdev->alternateLetterhead = 0;
                     return true;
                   });
}

bool IsBorderlessForm(const WCHAR* formName, size_t maxUnits) noexcept {
  RegistryKey key;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBorderlessFormsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE, nullptr, key.out(), &disposition) != ERROR_SUCCESS) {
    return false;
  }
  // The devmode's name need not end within its field; an empty one would name the key's
  // default value rather than a form.
  const size_t length = WideLength(formName, maxUnits);
  if (length == 0 || length >= kRegistryPathUnits) return false;
  WCHAR name[kRegistryPathUnits];
  std::char_traits<WCHAR>::copy(name, formName, length);
  name[length] = 0;

  BYTE data[kBorderlessDataBytes];
  DWORD bytes = sizeof(data);
  DWORD type = 0;
  return RegQueryValueExW(key.get(), name, nullptr, &type, data, &bytes) == ERROR_SUCCESS;
}

bool ReadUserPresetValue(HANDLE printer, PCWSTR valueName, BYTE** value, DWORD* size) noexcept {
  if (value == nullptr || size == nullptr) return false;
  *value = nullptr;
  *size = 0;
  if (valueName == nullptr) return false;

  // One unit more than the value may fill, so that the identifier always ends.
  WCHAR userId[kRestrictedUserIdBytes / sizeof(WCHAR) + 1] = {};
  DWORD type = 0;
  DWORD read = 0;
  if (GetPrinterDataExW(printer, u"VQPresetRoot", u"VQRestrictedUserGuid", &type,
                        reinterpret_cast<BYTE*>(userId), kRestrictedUserIdBytes,
                        &read) != ERROR_SUCCESS) {
    return false;
  }
  userId[std::min<DWORD>(read, kRestrictedUserIdBytes) / sizeof(WCHAR)] = 0;
  // Without an identifier, or with one too long for the path, the key would be another
  // user's or the vendor key itself.
  if (userId[0] == 0) return false;
  WCHAR path[kRegistryPathUnits];
  if (StringCchCopyW(path, std::size(path), kPresetKeyPrefix) != S_OK ||
      StringCchCatW(path, std::size(path), userId) != S_OK) {
    return false;
  }

  RegistryKey key;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, key.out(), &disposition) != ERROR_SUCCESS) {
    return false;
  }
  DWORD bytes = 0;
  if (disposition == REG_CREATED_NEW_KEY ||
      RegQueryValueExW(key.get(), valueName, nullptr, nullptr, nullptr, &bytes) ==
          ERROR_FILE_NOT_FOUND) {
    constexpr BYTE kFirstUse = 0x01;
    RegSetValueExW(key.get(), valueName, 0, REG_BINARY, &kFirstUse, sizeof(kFirstUse));
  }

  // Only bytes actually read count as the value: a caller given success reads them.
  bytes = 0;
  if (RegQueryValueExW(key.get(), valueName, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return false;
  }
  LocalBlock block(bytes);
  if (!block) return false;
  DWORD got = bytes;
  if (RegQueryValueExW(key.get(), valueName, nullptr, nullptr, block.get(), &got) !=
      ERROR_SUCCESS) {
    return false;
  }
  *value = block.release();
  *size = got;
  return true;
}

}  // namespace vq
