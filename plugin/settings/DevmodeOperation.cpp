#include "settings/DevmodeOperation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/PluginIdentity.h"
#include "core/TextCompare.h"
#include "settings/RenderDevmode.h"
#include "win32/errors.h"
#include "win32/heap.h"
#include "win32/locale.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/spooler.h"
#include "win32/text.h"

namespace vq {
namespace {

static_assert(kDevmodeSignature == kPluginSignature && kDevmodeVersion == kPluginVersion,
              "the record carries the plug-in's own signature and version");

// The parameter block must reach through cbBufSize, the last field read; on 32-bit platforms
// that is the 36 bytes every host passes.
constexpr DWORD kParamBlockBytes = offsetof(OEMDMPARAM, cbBufSize) + sizeof(DWORD);
static_assert(sizeof(void*) != 4 || kParamBlockBytes == 36);

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool Accepted(DWORD mode, const OEMDMPARAM& param) {
  if (mode < OEMDM_SIZE || mode > OEMDM_MERGE) return false;
  if (param.cbSize < kParamBlockBytes) return false;
  if (param.hPrinter == nullptr || param.hModule == nullptr) return false;
  if (param.cbBufSize != 0 && param.pOEMDMOut == nullptr) return false;
  if (mode == OEMDM_MERGE && param.pOEMDMIn == nullptr) return false;
  return mode == OEMDM_SIZE || param.cbBufSize >= kRenderDevmodeSize;
}

// ---------------------------------------------------------------------------------------------
// The input record, as far as it may be read. Records travel with the devmodes of other
// drivers' versions and other plug-ins, so its header decides how much of it is ours to read:
// nothing past the size it gives (nor past our own size), nothing past the header when the
// signature is another's, and only the size itself when the header is too short to be one.

struct InputRecord {
  std::array<std::uint8_t, kRenderDevmodeSize> bytes{};  // zero where nothing could be read
  bool sameLayout = false;  // full size, our signature and our version: copied field by field
};

void ReadInputRecord(const void* record, InputRecord& input) {
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  const std::uint32_t size = devmode_bytes::Load32(bytes + devmode::kSize);
  if (size < kDevmodeHeaderSize) return;
  std::memcpy(input.bytes.data(), bytes, kDevmodeHeaderSize);
  if (DevmodeUInt32<devmode::kSignature>(bytes) != kDevmodeSignature) return;
  std::memcpy(input.bytes.data(), bytes, std::min<size_t>(size, kRenderDevmodeSize));
  input.sameLayout =
      size == kRenderDevmodeSize && DevmodeUInt32<devmode::kVersion>(bytes) == kDevmodeVersion;
}

// ---------------------------------------------------------------------------------------------
// Locale test: Letter paper is the rule in the countries of the codes 1 and 2 and of the
// Americas (50 to 59, 500 to 599); everywhere else the record marks a non-Letter region.

// The country code as a decimal number within its text; -1 when it is none.
int ParseCountryCode(const WCHAR* text, size_t units) {
  int code = 0;
  size_t digits = 0;
  for (; digits < units && text[digits] != 0; ++digits) {
    const WCHAR unit = text[digits];
    if (unit < u'0' || unit > u'9') return -1;
    code = std::min(code * 10 + (unit - u'0'), 100000);
  }
  return digits == 0 ? -1 : code;
}

std::int32_t NonLetterRegion() {
  const int units = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
  if (units <= 0) return 0;
  auto* text = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(units) * sizeof(WCHAR)));
  if (text == nullptr) return 0;
  int code = -1;
  const int written = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, units);
  if (written > 0) code = ParseCountryCode(text, static_cast<size_t>(written));
  LocalFree(text);
  if (code < 0) return 0;
  const bool letter = code <= 2 || (code >= 50 && code <= 59) || (code >= 500 && code <= 599);
  return letter ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Slots of the copy groups.

std::int32_t PublicValue(DevmodeDefault fill, const DEVMODEW& dm) {
  switch (fill) {
    case DevmodeDefault::PublicOrientation:
      return dm.dmOrientation;
    case DevmodeDefault::PublicDuplex:
      return dm.dmDuplex;
    case DevmodeDefault::PublicPaperSize:
      return dm.dmPaperSize;
    case DevmodeDefault::PublicDefaultSource:
      return dm.dmDefaultSource;
    case DevmodeDefault::PublicMediaType:
      return static_cast<std::int32_t>(dm.dmMediaType);
    case DevmodeDefault::Grayscale:
      return dm.dmColor != DMCOLOR_COLOR ? 1 : 0;
    case DevmodeDefault::PublicCopies:
      return dm.dmCopies;
    case DevmodeDefault::PublicCollate:
      return dm.dmCollate;
    case DevmodeDefault::PublicTtOption:
      return dm.dmTTOption;
    case DevmodeDefault::PublicColor:
      return dm.dmColor;
    case DevmodeDefault::PublicIcmMethod:
      return static_cast<std::int32_t>(dm.dmICMMethod);
    case DevmodeDefault::PublicIcmIntent:
      return static_cast<std::int32_t>(dm.dmICMIntent);
    default:
      return 0;
  }
}

void StoreValues(std::uint8_t* at, const DevmodeSlot& slot, std::int32_t value) {
  for (size_t i = 0; i < slot.count; ++i) {
    if (slot.unit == DevmodeUnit::Int16) {
      devmode_bytes::Store16(at + 2 * i, static_cast<std::uint16_t>(value));
    } else {
      devmode_bytes::Store32(at + 4 * i, static_cast<std::uint32_t>(value));
    }
  }
}

void StoreText(std::uint8_t* at, const DevmodeSlot& slot, std::u16string_view text) {
  if (slot.unit == DevmodeUnit::Text8) {
    // The 8-bit defaults are all empty.
    devmode_bytes::StoreText8(at, slot.count, {}, slot.carried);
  } else if (slot.terminated) {
    devmode_bytes::StoreText16(at, slot.count, text, slot.count - 1);
  } else {
    devmode_bytes::StoreUnterminatedText16(at, slot.count, text);
  }
}

void ApplyDefault(std::uint8_t* record, const DevmodeSlot& slot, const DEVMODEW& publicIn) {
  std::uint8_t* at = record + slot.offset;
  switch (slot.fill) {
    case DevmodeDefault::NotSet:
      return;
    case DevmodeDefault::Constant:
      StoreValues(at, slot, slot.value);
      return;
    case DevmodeDefault::Text:
      StoreText(at, slot, slot.text);
      return;
    case DevmodeDefault::LocaleTest:
      StoreValues(at, slot, NonLetterRegion());
      return;
    case DevmodeDefault::PublicFormName:
      StoreText(
          at, slot,
          std::u16string_view(publicIn.dmFormName, WideLength(publicIn.dmFormName, CCHFORMNAME)));
      return;
    default:
      StoreValues(at, slot, PublicValue(slot.fill, publicIn));
      return;
  }
}

void CopySlot(std::uint8_t* record, const InputRecord& input, const DevmodeSlot& slot) {
  std::uint8_t* out = record + slot.offset;
  const std::uint8_t* in = input.bytes.data() + slot.offset;
  switch (slot.unit) {
    case DevmodeUnit::Text16:
      devmode_bytes::CopyText16(out, in, slot.count, slot.carried);
      return;
    case DevmodeUnit::Text8:
      devmode_bytes::CopyText8(out, in, slot.count, slot.carried);
      return;
    default:
      std::memcpy(out, in, SlotBytes(slot));
      return;
  }
}

void WriteHeader(void* record) {
  SetDevmodeUInt32<devmode::kSize>(record, kRenderDevmodeSize);
  SetDevmodeUInt32<devmode::kSignature>(record, kDevmodeSignature);
  SetDevmodeUInt32<devmode::kVersion>(record, kDevmodeVersion);
}

// ---------------------------------------------------------------------------------------------
// Resolution override: the settings user interface may pin the resolution by name. One host
// application sets its own resolution and must keep it.

constexpr std::u16string_view kExemptProcess = u"QPW.EXE";

struct NamedResolution {
  std::u16string_view name;
  SHORT dpi;
};
constexpr NamedResolution kResolutionNames[] = {
    {u"1200dpi", 1200}, {u"600dpi", 600}, {u"300dpi", 300}, {u"150dpi", 150}};

bool ProcessIsExempt() {
  WCHAR path[1024];
  const DWORD units = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  // A path that could not be read, or only cut, names no process we know.
  if (units == 0 || units >= std::size(path)) return false;
  size_t start = 0;
  for (size_t i = 0; i < units; ++i) {
    if (path[i] == u'\\' || path[i] == u',') start = i + 1;
  }
  return EqualsIgnoringCase(std::u16string_view(path + start, units - start), kExemptProcess);
}

void ApplyResolutionOverride(const void* record, const OEMDMPARAM& param) {
  if (ProcessIsExempt()) return;
  WCHAR name[devmode::kTextUnits + 1];
  GetDevmodeText16<devmode::kResolutionName, devmode::kTextUnits>(record, name, std::size(name));
  const NamedResolution* found = nullptr;
  for (const NamedResolution& entry : kResolutionNames) {
    if (EqualsIgnoringCase(name, entry.name)) found = &entry;
  }
  if (found == nullptr || param.pPublicDMIn->dmPrintQuality == found->dpi) return;
  for (DEVMODEW* dm : {param.pPublicDMIn, param.pPublicDMOut}) {
    if (dm == nullptr) continue;
    dm->dmPrintQuality = found->dpi;
    dm->dmYResolution = found->dpi;
  }
}

// ---------------------------------------------------------------------------------------------
// Job-count step: the machine's job counter lives in the registry as 8-bit decimal text with
// its NUL in exactly five bytes; the job-storage code advances it. Here it is only created
// when missing, so only whether it can be read matters; its digits are never parsed here.

constexpr WCHAR kJobCountKey[] = u"SOFTWARE\\Corvane\\tolvek\\";
constexpr WCHAR kJobCountValue[] = u"iJobCount";
constexpr BYTE kFirstJobCount[5] = {'1', 0, 0, 0, 0};

void WriteFirstJobCount(HKEY key) {
  RegSetValueExW(key, kJobCountValue, 0, REG_SZ, kFirstJobCount, sizeof kFirstJobCount);
}

// Whether the spooler places the printer on a server; false when it cannot tell.
bool PrinterNamesServer(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  void* block = LocalAlloc(LPTR, needed);
  if (block == nullptr) return false;
  bool server = false;
  if (GetPrinterW(printer, 2, static_cast<LPBYTE>(block), needed, &needed)) {
    server = static_cast<const PRINTER_INFO_2W*>(block)->pServerName != nullptr;
  }
  LocalFree(block);
  return server;
}

void CountJobs(const OEMDMPARAM& param) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kJobCountKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS ||
      key == nullptr) {
    return;
  }
  void* record = param.pOEMDMOut;
  if (disposition == REG_CREATED_NEW_KEY) {
    WriteFirstJobCount(key);
    SetDevmodeInt32<devmode::kJobNameNumber>(record, 1);
  } else {
    BYTE count[sizeof kFirstJobCount] = {};
    DWORD bytes = sizeof count;
    DWORD type = 0;
    if (RegQueryValueExW(key, kJobCountValue, nullptr, &type, count, &bytes) != ERROR_SUCCESS) {
      WriteFirstJobCount(key);
    } else {
      SetDevmodeInt32<devmode::kUseCustomUserName>(record,
                                                   PrinterNamesServer(param.hPrinter) ? 1 : 0);
    }
  }
  RegCloseKey(key);
}

// ---------------------------------------------------------------------------------------------
// The operations.

bool Default(const OEMDMPARAM& param) {
  if (param.pOEMDMOut == nullptr || param.pPublicDMIn == nullptr) {
    return Fail(ERROR_INVALID_DATA);
  }
  auto* record = static_cast<std::uint8_t*>(param.pOEMDMOut);
  const DEVMODEW& publicIn = *param.pPublicDMIn;
  // Fields without a default start at 0: the model profile treats 0 as "not yet filled".
  std::memset(record, 0, kRenderDevmodeSize);
  WriteHeader(record);
  for (const DevmodeSlot& slot : kDevmodeHeaderSlots) ApplyDefault(record, slot, publicIn);
  ApplyDefault(record, kDevmodeDefaultOnlySlot, publicIn);
  for (const DevmodeGroup& group : kDevmodeDefaultOrder) {
    for (const DevmodeSlot& slot : group.slots) ApplyDefault(record, slot, publicIn);
  }
  return true;
}

// When the printer language downloads TrueType fonts and the record does not ask for them as
// bitmaps, a public request for bitmaps becomes a download.
void AdjustTrueTypeOption(const void* record, const InputRecord& input, DEVMODEW* publicOut) {
  if (publicOut == nullptr || DevmodeInt32<devmode::kTtAsBitmapsSetting>(record) != 2) return;
  const std::int32_t pdl = DevmodeInt32<devmode::kPdlType>(input.bytes.data());
  if ((pdl == 1 || pdl == 2) && publicOut->dmTTOption == DMTT_BITMAP) {
    publicOut->dmTTOption = DMTT_DOWNLOAD;
  }
}

bool ConvertOrMerge(DWORD mode, const OEMDMPARAM& param) {
  if (param.pOEMDMOut == nullptr || param.pPublicDMIn == nullptr || param.pOEMDMIn == nullptr) {
    return Fail(ERROR_INVALID_DATA);
  }
  // Read first and whole: the host may pass one buffer as both input and output.
  InputRecord input;
  ReadInputRecord(param.pOEMDMIn, input);
  auto* record = static_cast<std::uint8_t*>(param.pOEMDMOut);
  const DEVMODEW& publicIn = *param.pPublicDMIn;

  AdjustTrueTypeOption(record, input, param.pPublicDMOut);
  if (mode == OEMDM_CONVERT) WriteHeader(record);
  if (input.sameLayout) {
    for (const DevmodeSlot& slot : kDevmodeHeaderSlots) CopySlot(record, input, slot);
  }
  for (const DevmodeGroup& group : kDevmodeCopyOrder) {
    const bool copy = input.sameLayout && !group.fromPublic;
    for (const DevmodeSlot& slot : group.slots) {
      if (copy) {
        CopySlot(record, input, slot);
      } else {
        ApplyDefault(record, slot, publicIn);
      }
    }
  }
  if (DevmodeInt32<devmode::kResolutionOverride>(record) != 0) {
    ApplyResolutionOverride(record, param);
  }
  return true;
}

}  // namespace

bool RunDevmodeOperation(DWORD mode, POEMDMPARAM param) noexcept {
  if (param == nullptr) return Fail(ERROR_INVALID_DATA);
  if (!Accepted(mode, *param)) return Fail(ERROR_INVALID_PARAMETER);
  bool done = false;
  switch (mode) {
    case OEMDM_SIZE:
      param->cbBufSize = kRenderDevmodeSize;
      return true;
    case OEMDM_DEFAULT:
      done = Default(*param);
      break;
    default:
      done = ConvertOrMerge(mode, *param);
      break;
  }
  // Registry trouble never fails the operation.
  if (done) CountJobs(*param);
  return done;
}

}  // namespace vq
