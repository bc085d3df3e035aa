#include "jobcontrol/UsageRecords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/LocalBlock.h"
#include "core/RenderPdev.h"
#include "core/TextCompare.h"
#include "jobcontrol/PjlText.h"
#include "jobcontrol/UsageHash.h"
#include "settings/FeatureQuery.h"
#include "settings/PrintPath.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/system.h"
#include "win32/text.h"

namespace vq {
namespace {

constexpr DWORD kJobInfoLevel = 2;

// The usage record is built in this many bytes: at most one less, line end included.
constexpr size_t kUsageRecordSize = 120;
constexpr char kUsagePrefix[] = "@PJL USAGE = ";
constexpr char kDeviceManagementPrefix[] = "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115";
// Year, month, day, hour, minute and second as fourteen digits.
constexpr size_t kTimeDigits = 14;

// The spooler's record of the job. Its strings are read only when they lie inside the record
// and end within it; anything else counts as empty.
class JobInfo {
 public:
  bool Read(HANDLE printer, DWORD jobId) {
    if (printer == nullptr) return false;
    DWORD needed = 0;
    GetJobW(printer, jobId, kJobInfoLevel, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_2W) || !block_.Allocate(needed)) return false;
    DWORD written = 0;
    if (!GetJobW(printer, jobId, kJobInfoLevel, block_.get(), needed, &written)) return false;
    bytes_ = needed;
    return true;
  }
  const JOB_INFO_2W& info() const { return *reinterpret_cast<const JOB_INFO_2W*>(block_.get()); }
  std::u16string_view Text(LPWSTR JOB_INFO_2W::*field) const {
    const WCHAR* text = info().*field;
    const BYTE* at = reinterpret_cast<const BYTE*>(text);
    const BYTE* end = block_.get() + bytes_;
    if (text == nullptr || at < block_.get() || at >= end) return {};
    const size_t units = static_cast<size_t>(end - at) / sizeof(WCHAR);
    const size_t length = WideLength(text, units);
    return length < units ? std::u16string_view(text, length) : std::u16string_view();
  }

 private:
  LocalBlock block_;
  DWORD bytes_ = 0;
};

// UTF-16 text as UTF-8 in a block of the local heap, NUL-terminated; `bytes` receives its length.
// False when it cannot be converted.
bool ToUtf8(std::u16string_view text, LocalBlock& utf8, size_t* bytes) {
  *bytes = 0;
  if (text.size() > static_cast<size_t>(INT32_MAX / 4)) return false;
  const int units = static_cast<int>(text.size());
  const int needed = units == 0 ? 0
                                : WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0,
                                                      nullptr, nullptr);
  if (units != 0 && needed <= 0) return false;
  if (!utf8.Allocate(static_cast<size_t>(needed) + 1)) return false;
  if (units != 0 &&
      WideCharToMultiByte(CP_UTF8, 0, text.data(), units, reinterpret_cast<char*>(utf8.get()),
                          needed, nullptr, nullptr) != needed) {
    return false;
  }
  *bytes = static_cast<size_t>(needed);
  return true;
}

// The checksum of a name's UTF-8 form as "%02x" text into `field`, taken over as many bytes as
// the name has UTF-16 units: the statistics that read these records compare identifiers made
// the same way, so a name beyond ASCII keeps hashing as it always has. False when the name
// cannot be converted.
bool FormatNameHash(std::u16string_view name, char (&field)[16]) {
  LocalBlock utf8;
  size_t bytes = 0;
  if (!ToUtf8(name, utf8, &bytes)) return false;
  const size_t counted = std::min(name.size(), bytes);
  StringCchPrintfA(field, sizeof field, "%02x",
                   UsageHash(reinterpret_cast<const char*>(utf8.get()), counted));
  return true;
}

// The name field: for a keyword naming the user ("LNNAME"), the part between its first and
// second "_" (or the whole keyword without any "_"); otherwise the whole keyword.
std::u16string_view UsageName(std::u16string_view option, bool* describesUser) {
  *describesUser = ContainsIgnoringCase(option, u"LNNAME");
  if (!*describesUser) return option;
  const size_t first = option.find(u'_');
  if (first == std::u16string_view::npos) return option;
  const std::u16string_view rest = option.substr(first + 1);
  return rest.substr(0, rest.find(u'_'));
}

// The computer the job came from: its network name without the leading backslashes, up to the
// next backslash.
std::u16string_view ComputerName(std::u16string_view machine) {
  while (!machine.empty() && machine.front() == u'\\') machine.remove_prefix(1);
  return machine.substr(0, machine.find(u'\\'));
}

std::int32_t UsageFlags(PDEVOBJ devobj, const RenderPdev& pdev) {
  const void* record = devobj->pOEMDM;
  const std::int32_t kind = DevmodeInt32<devmode::kPrintProcessorKind>(record);
  const bool singlePage = DevmodeInt32<devmode::kSinglePageLayout>(record) != 0;
  const bool scaled = DevmodeInt32<devmode::kScalePercent>(record) != 100;
  const bool resized = DevmodeInt32<devmode::kResizeToOtherPaper>(record) != 0;
  const bool simplex = devobj->pPublicDM->dmDuplex == DMDUP_SIMPLEX &&
                       DevmodeInt16<devmode::kSavedDuplex>(record) == DMDUP_SIMPLEX;

  std::int32_t flags = 0;
  if (kind == print_path::kOwnProcessor && (scaled || (!singlePage && resized))) flags |= 0x01;
  if (kind != print_path::kOtherProcessor) {
    if (singlePage) {
      flags |= 0x10;
    } else if (DevmodeInt32<devmode::kPagesPerSheetIndex>(record) != 1) {
      flags |= 0x02;
    }
  }
  if (!singlePage && !simplex) flags |= 0x08;
  if (kind == print_path::kOwnProcessor && pdev.posterPrinting == 1) flags |= 0x04;
  // 0x20 stays clear: no setting of this plug-in marks a job that way.
  return flags;
}

// The operating-system generation the printer's statistics know; empty for any other.
const char* SystemField() {
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  if (!GetVersionExW(&os) || os.dwMajorVersion != 5) return "";
  switch (os.dwMinorVersion) {
    case 0:
      return "08";
    case 1:
      return "20";
    case 2:
      return "40";
    default:
      return "";
  }
}

const char* PortField(HANDLE printer) {
  const PortCode port = ClassifyPort(printer);
  if (port == PortCode::kFile) return "04";
  if (port >= PortCode::kLpt1 && port <= PortCode::kDot4) return "01";
  return "02";
}

// A character that would end the PJL line or shift the record's fields.
bool BreaksRecord(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7F || byte == ',';
}

bool ValidTime(const SYSTEMTIME& time) {
  return time.wYear <= 9999 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 &&
         time.wDay <= 31 && time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60;
}

}  // namespace

bool BuildDeviceManagementRecord(PDEVOBJ devobj, char* out, size_t outSize) noexcept {
  if (out == nullptr || outSize == 0) return false;
  out[0] = 0;
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr) return false;
  JobInfo job;
  if (!job.Read(devobj->hPrinter, static_cast<DWORD>(pdev->jobId))) return false;

  // The spooler's own time, UTC; a time that does not make fourteen digits is no date at all.
  const SYSTEMTIME& submitted = job.info().Submitted;
  if (!ValidTime(submitted)) return false;
  char digits[kTimeDigits + 1] = {};
  StringCchPrintfA(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u", submitted.wYear,
                   submitted.wMonth, submitted.wDay, submitted.wHour, submitted.wMinute,
                   submitted.wSecond);
  // Each digit as the hexadecimal code of its ASCII character.
  char hex[2 * kTimeDigits + 1] = {};
  for (size_t i = 0; i < kTimeDigits; ++i) {
    hex[2 * i] = '3';
    hex[2 * i + 1] = digits[i];
  }
  if (FAILED(StringCchPrintfA(out, outSize, "%s%s\"\r\n", kDeviceManagementPrefix, hex))) {
    out[0] = 0;  // a cut line would leave the printer's parser without its line end
    return false;
  }
  return true;
}

char* BuildUsageRecord(PDEVOBJ devobj, PCWSTR usageOption) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || devobj->pPublicDM == nullptr ||
      usageOption == nullptr) {
    return nullptr;
  }
  const void* record = devobj->pOEMDM;

  bool describesUser = false;
  const std::u16string_view option(usageOption, WideLength(usageOption, kFeatureOptionUnits - 1));
  LocalBlock name;
  size_t nameBytes = 0;
  if (!ToUtf8(UsageName(option, &describesUser), name, &nameBytes)) return nullptr;
  char* nameText = reinterpret_cast<char*>(name.get());
  for (size_t i = 0; i < nameBytes; ++i) {
    if (BreaksRecord(nameText[i])) nameText[i] = '~';
  }

  // The identity stays empty when it cannot be learnt.
  char identity[16] = {};
  if (describesUser) {
    WCHAR user[devmode::kJobStorageNameUnits + 1] = {};
    GetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(record, user,
                                                                                  std::size(user));
    FormatNameHash(std::u16string_view(user, WideLength(user)), identity);
  } else {
    JobInfo job;
    if (job.Read(devobj->hPrinter, static_cast<DWORD>(pdev->jobId))) {
      FormatNameHash(ComputerName(job.Text(&JOB_INFO_2W::pMachineName)), identity);
    }
  }

  char application[devmode::kApplicationNameBytes + 1] = {};
  GetDevmodeText8<devmode::kApplicationName, devmode::kApplicationNameBytes>(record, application,
                                                                             sizeof application);
  const size_t applicationBytes = std::strlen(application);
  for (size_t i = 0; i < applicationBytes; ++i) {
    if (application[i] >= 'a' && application[i] <= 'z') application[i] -= 'a' - 'A';
  }

  char tail[kUsageRecordSize] = {};
  StringCchPrintfA(tail, sizeof tail, ",%s,%02x,%02x,%s,%s\r\n", identity,
                   UsageHash(application, applicationBytes),
                   static_cast<unsigned>(UsageFlags(devobj, *pdev)), SystemField(),
                   PortField(devobj->hPrinter));

  // A long name gives way so that every field and the line end still fit, and it is cut
  // before a character rather than inside one.
  const size_t fixedBytes = std::strlen(kUsagePrefix) + std::strlen(tail);
  size_t room = kUsageRecordSize - 1 > fixedBytes ? kUsageRecordSize - 1 - fixedBytes : 0;
  nameBytes = Utf8PrefixLength(nameText, nameBytes, room);

  LocalBlock built;
  if (!built.Allocate(kUsageRecordSize)) return nullptr;
  char* text = reinterpret_cast<char*>(built.get());
  StringCchCopyA(text, kUsageRecordSize, kUsagePrefix);
  StringCchCatNA(text, kUsageRecordSize, nameText, nameBytes);
  StringCchCatA(text, kUsageRecordSize, tail);
  return reinterpret_cast<char*>(built.release());
}

}  // namespace vq
