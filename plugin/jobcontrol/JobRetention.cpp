#include "jobcontrol/JobRetention.h"

#include <cstring>

#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "jobcontrol/JobCounter.h"
#include "jobcontrol/PjlText.h"
#include "settings/FeatureQuery.h"
#include "settings/KeywordTables.h"
#include "settings/RenderDevmode.h"
#include "win32/strsafe.h"
#include "win32/system.h"
#include "win32/text.h"

namespace vq {
namespace {

constexpr size_t kPjlPieceBytes = 1000;
// The hold key is four digits; the buffer leaves room for whatever a stored record holds.
constexpr size_t kHoldKeyBytes = 10;
// The names travel as at most 50 bytes of UTF-8.
constexpr size_t kNameBytes = 51;
// The printer files a job under at most 16 bytes of its name.
constexpr size_t kNumberedNameBytes = 16;
constexpr size_t kJobNumberBytes = 5;
constexpr std::int32_t kPdlPostScript = 3;
// Only this model takes the proof-and-hold request under its own name.
constexpr std::int32_t kPrinterCodeHoldJob = 4;
constexpr size_t kCapabilityFlagsCounted = 4;

template <size_t offset>
std::int32_t Get(const void* devmode) {
  return DevmodeInt32<offset>(devmode);
}

bool IsInstalled(const WCHAR* option) {
  return KeywordIs(option, u"INSTALLED") || KeywordIs(option, u"TRUE");
}

// The availability flags for the printer as configured: with or without its hard disk.
std::int32_t RetentionOption(const void* devmode, size_t index) {
  const size_t base = Get<devmode::kHardDiskInstalled>(devmode) != 0
                          ? devmode::kRetentionOptionsWithDisk
                          : devmode::kRetentionOptionsWithoutDisk;
  return static_cast<std::int32_t>(
      devmode_bytes::Load32(static_cast<const std::uint8_t*>(devmode) + base + 4 * index));
}
static_assert(
    DevmodeFieldInside<devmode::kRetentionOptionsWithDisk, 4 * devmode::kRetentionOptionsCount>());
static_assert(DevmodeFieldInside<devmode::kRetentionOptionsWithoutDisk,
                                 4 * devmode::kRetentionOptionsCount>());

bool IsAsciiLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A decimal integer as the C library reads one: optional sign, then digits up to the first
// other character; saturated rather than overflowing.
std::int32_t ReadDecimal(const WCHAR* text) {
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  std::int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    if (value < INT32_MAX) value = value * 10 + (*text - u'0');
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Overwrites a buffer that held the hold key, so that no copy of it outlives the write.
void Forget(void* bytes, size_t count) {
  volatile auto* at = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) at[i] = 0;
}

// `text` as UTF-8 in `out`, cut after the last whole character that fits in its size less one,
// so that the printer never receives half a character; empty when a character cannot be
// converted.
void ToUtf8Cut(const WCHAR* text, char (&out)[kNameBytes]) {
  size_t length = 0;
  out[0] = 0;
  for (size_t i = 0; text[i] != 0;) {
    const bool pair =
        text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    const int units = pair ? 2 : 1;
    char piece[4];
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text + i, units, piece, sizeof piece, nullptr, nullptr);
    if (bytes <= 0) {
      out[0] = 0;
      return;
    }
    if (length + static_cast<size_t>(bytes) > kNameBytes - 1) break;
    std::memcpy(out + length, piece, static_cast<size_t>(bytes));
    length += static_cast<size_t>(bytes);
    i += static_cast<size_t>(units);
  }
  out[length] = 0;
}

// A name for the retention lines: filtered for the job's PJL encoding (a quote or a line end
// in a name the user typed would otherwise end the PJL string or the line) and converted.
template <size_t units>
void RetentionName(WCHAR (&name)[units], PCWSTR encoding, char (&out)[kNameBytes]) {
  name[units - 1] = 0;
  FilterPjlText(name, encoding);
  ToUtf8Cut(name, out);
}

// Appends the job's number to the automatic job name, cutting the name so that the whole stays
// within the 16 bytes the printer files it under.
void AppendJobNumber(char (&name)[kNameBytes], std::int32_t number) {
  char digits[kJobNumberBytes] = {};
  StringCchPrintfA(digits, sizeof digits, "%d", number);
  const size_t nameLength = std::strlen(name);
  const size_t digitLength = std::strlen(digits);
  if (nameLength + digitLength >= kNumberedNameBytes) {
    name[Utf8PrefixLength(name, nameLength, kNumberedNameBytes - digitLength)] = 0;
  }
  StringCchCatA(name, sizeof name, digits);
}

// The versions whose print path numbers jobs for itself.
bool CountsJobsItself() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return false;
  return version.dwMajorVersion == 5 &&
         (version.dwMinorVersion == 1 || version.dwMinorVersion == 2);
}

void Append(char (&piece)[kPjlPieceBytes], const char* text) {
  StringCchCatA(piece, sizeof piece, text);
}

void AppendQuoted(char (&piece)[kPjlPieceBytes], const char* head, const char* value) {
  Append(piece, head);
  Append(piece, "\"");
  Append(piece, value);
  Append(piece, "\"\r\n");
}

void AppendPrivateHold(char (&piece)[kPjlPieceBytes], const char* holdKey) {
  Append(piece, "@PJL SET HOLDTYPE=PRIVATE\r\n");
  AppendQuoted(piece, "@PJL SET HOLDKEY=", holdKey);
}

void AppendNames(char (&piece)[kPjlPieceBytes], const char* user, const char* jobName) {
  AppendQuoted(piece, "@PJL SET USERNAME=", user);
  AppendQuoted(piece, "@PJL SET JOBNAME=", jobName);
}

// The lines of one retention mode; false for a mode the printer does not know.
bool AppendModeLines(char (&piece)[kPjlPieceBytes], const void* devmode, const char* holdKey,
                     const char* user, const char* jobName) {
  switch (Get<devmode::kRetentionMode>(devmode)) {
    case kRetentionOff:
      Append(piece, "@PJL SET HOLD=OFF\r\n");
      return true;
    case kRetentionProofAndHold:
      Append(piece, Get<devmode::kPrinterCode>(devmode) == kPrinterCodeHoldJob
                        ? "@PJL SET HOLDJOB=ON\r\n"
                        : "@PJL SET HOLD=PROOF\r\n");
      break;
    case kRetentionPrivate:
      Append(piece, "@PJL SET HOLD=ON\r\n");
      AppendPrivateHold(piece, holdKey);
      break;
    case kRetentionQuickCopy:
      Append(piece, "@PJL SET HOLD=ON\r\n");
      Append(piece, "@PJL SET HOLDTYPE=PUBLIC\r\n");
      break;
    case kRetentionStored:
      Append(piece, "@PJL SET HOLD=STORE\r\n");
      if (Get<devmode::kPinEnabled>(devmode) != 0) AppendPrivateHold(piece, holdKey);
      break;
    default:
      return false;
  }
  AppendNames(piece, user, jobName);
  return true;
}

}  // namespace

std::int32_t MemoryFromOption(const WCHAR* keyword) noexcept {
  if (keyword == nullptr) return 0;
  // The number ends at the "M" of its unit or at the end of the keyword; reading digits stops
  // there by itself, so only where it starts needs finding.
  const WCHAR* start = keyword;
  if (IsAsciiLetter(keyword[0])) {
    start = keyword[1] != 0 ? keyword + 2 : keyword + 1;
  } else {
    for (const WCHAR* at = keyword; *at != 0; ++at) {
      if (*at == u'-') {
        start = at + 1;
        break;
      }
    }
  }
  return ReadDecimal(start);
}

void RefreshRetentionInputs(PDEVOBJ devobj) noexcept {
  if (devobj == nullptr || devobj->pOEMDM == nullptr) return;
  void* devmode = devobj->pOEMDM;
  WCHAR option[kFeatureOptionUnits];
  if (QueryFeatureOption(devobj, u"PrinterHardDisk", option)) {
    SetDevmodeInt32<devmode::kHardDiskInstalled>(devmode, IsInstalled(option) ? 1 : 0);
  }
  if (QueryFeatureOption(devobj, u"JobRetention", option)) {
    SetDevmodeInt32<devmode::kJobRetentionFeature>(devmode, IsInstalled(option) ? 1 : 0);
  }
  if (QueryFeatureOption(devobj, u"Memory", option) ||
      QueryFeatureOption(devobj, u"InstalledMemory", option)) {
    SetDevmodeInt32<devmode::kInstalledMemory>(devmode, MemoryFromOption(option));
  }

  // A configuration that lacks any of its retention options cannot keep a quick copy or a
  // stored job.
  if (Get<devmode::kRetentionCapability>(devmode) != 1) return;
  const std::int32_t mode = Get<devmode::kRetentionMode>(devmode);
  if (mode != kRetentionQuickCopy && mode != kRetentionStored) return;
  for (size_t i = 0; i < devmode::kRetentionOptionsCount; ++i) {
    if (RetentionOption(devmode, i) == 0) {
      SetDevmodeInt32<devmode::kRetentionMode>(devmode, kRetentionOff);
      return;
    }
  }
}

bool RetentionPossible(const void* devmode) noexcept {
  if (devmode == nullptr || Get<devmode::kJobRetentionInstalled>(devmode) == 0) return false;
  const std::int32_t requirement = Get<devmode::kRetentionRequirement>(devmode);
  const bool requirementHolds =
      requirement == 0 || requirement == Get<devmode::kJobRetentionFeature>(devmode);
  const bool memoryHolds =
      Get<devmode::kRetentionMemoryRequired>(devmode) <= Get<devmode::kInstalledMemory>(devmode);
  const bool hardDisk = Get<devmode::kHardDiskInstalled>(devmode) != 0;

  switch (Get<devmode::kRetentionCapability>(devmode)) {
    case 0:
      return requirementHolds && memoryHolds && hardDisk;
    case 1: {
      if (!requirementHolds || !memoryHolds) return false;
      size_t offered = 0;
      for (size_t i = 0; i < kCapabilityFlagsCounted; ++i) {
        if (RetentionOption(devmode, i) != 0) ++offered;
      }
      return offered >= 2 || RetentionOption(devmode, 0) == 0;
    }
    case 2:
      return requirementHolds && memoryHolds;
    default:
      return false;
  }
}

void WriteRetentionLines(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr) return;
  void* devmode = devobj->pOEMDM;
  // Once per device context, and before the job counter moves: a callback that writes nothing
  // must not use up a job number.
  if (Get<devmode::kJobRetentionInstalled>(devmode) != 1 || pdev->retentionSent != 0) return;
  pdev->retentionSent = 1;

  const PCWSTR encoding = KeywordAt(kPjlEncodingKeywords, pdev->pjlEncoding);
  const bool customJobName = Get<devmode::kUseCustomJobName>(devmode) != 0;
  const std::int32_t mode = Get<devmode::kRetentionMode>(devmode);

  char holdKey[kHoldKeyBytes] = {};
  StringCchPrintfA(holdKey, sizeof holdKey, "%04d", Get<devmode::kPin>(devmode));

  char user[kNameBytes];
  {
    WCHAR name[devmode::kJobStorageNameUnits];
    GetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(
        devmode, name, devmode::kJobStorageNameUnits);
    RetentionName(name, encoding, user);
  }

  char jobName[kNameBytes];
  if (customJobName) {
    WCHAR name[devmode::kJobStorageNameUnits];
    GetDevmodeText16<devmode::kJobStorageJobName, devmode::kJobStorageNameUnits>(
        devmode, name, devmode::kJobStorageNameUnits);
    RetentionName(name, encoding, jobName);
  } else {
    WCHAR name[kPjlNameUnits];
    StringCchCopyNW(name, kPjlNameUnits, pdev->pjlJobName, kPjlNameUnits - 1);
    RetentionName(name, encoding, jobName);
  }

  const std::int32_t numbering = Get<devmode::kJobNameNumbering>(devmode);
  if (mode != kRetentionOff && numbering != 0) {
    if (Get<devmode::kPdlType>(devmode) == kPdlPostScript && !CountsJobsItself() &&
        !customJobName) {
      std::int32_t unused = 0;
      AdvanceJobCounter(kJobCounterRestartForRetention, &unused);
    }
    if (!customJobName && numbering == 1) {
      AppendJobNumber(jobName, Get<devmode::kJobNameNumber>(devmode));
    }
  }

  char piece[kPjlPieceBytes] = {};
  const bool known = AppendModeLines(piece, devmode, holdKey, user, jobName);
  Forget(holdKey, sizeof holdKey);
  bool write = known;
  if (known && Get<devmode::kDuplicateJobEnabled>(devmode) != 0) {
    write = Get<devmode::kDuplicateJobActive>(devmode) == 1;
    if (write && mode != kRetentionOff) {
      Append(piece, Get<devmode::kDuplicateJobAppend>(devmode) == 1
                        ? "@PJL SET DUPLICATEJOB = APPEND\r\n"
                        : "@PJL SET DUPLICATEJOB = REPLACE\r\n");
    }
  }
  if (write) {
    size_t length = 0;
    StringCchLengthA(piece, sizeof piece, &length);
    WriteSpoolViaServices(devobj, piece, static_cast<DWORD>(length));
  }
  Forget(piece, sizeof piece);
}

}  // namespace vq
