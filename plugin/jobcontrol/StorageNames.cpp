#include "jobcontrol/StorageNames.h"

#include <cstring>
#include <iterator>

#include "core/CallScope.h"
#include "core/HostServices.h"
#include "jobcontrol/DriverStrings.h"
#include "jobcontrol/PjlText.h"
#include "settings/KeywordTables.h"
#include "settings/RenderDevmode.h"
#include "win32/heap.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/system.h"
#include "win32/text.h"
#include "win32/time.h"

namespace vq {
namespace {

constexpr size_t kPjlPieceBytes = 1000;
// The printer's panel shows at most this many characters of a name.
constexpr size_t kPjlNameChars = kPjlNameUnits - 1;
constexpr WCHAR kUntitled[] = u"UNTITLED";
constexpr DWORD kJobInfoLevel = 2;
constexpr size_t kDateUnits = 80;

// Applications that put their own name in front of the document's; the name the printer shows
// is short, so the prefix would leave no room for the document.
constexpr PCWSTR kApplicationPrefixes[] = {
    u"Microsoft Word - ",    u"Microsoft PowerPoint - ",
    u"Microsoft Outlook - ", u"Harvard Graphics - ",
    u"Word Pro - ",          u"1-2-3 - ",
    u"Lotus Organizer - ",   u"Freelance Graphics - ",
    u"iGrafx Designer 1 - ", u"iGrafx Image ",
};
static_assert(std::size(kApplicationPrefixes) == 10);

// Frees a local heap block when it goes out of scope.
template <typename T>
struct LocalBlock {
  T* block = nullptr;
  ~LocalBlock() {
    if (block != nullptr) LocalFree(block);
  }
};

PCWSTR EncodingName(const RenderPdev* pdev) {
  return KeywordAt(kPjlEncodingKeywords, pdev->pjlEncoding);
}

// The spooler's record of the job, in a block of the local heap; its strings lie in the block.
struct JobRecord {
  LocalBlock<BYTE> answer;
  DWORD bytes = 0;

  const JOB_INFO_2W* info() const { return reinterpret_cast<const JOB_INFO_2W*>(answer.block); }

  bool Read(HANDLE printer, DWORD jobId) {
    if (printer == nullptr || jobId == 0) return false;
    DWORD needed = 0;
    GetJobW(printer, jobId, kJobInfoLevel, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_2W)) return false;
    answer.block = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
    if (answer.block == nullptr) return false;
    if (!GetJobW(printer, jobId, kJobInfoLevel, answer.block, needed, &needed)) return false;
    bytes = needed;
    return true;
  }

  // A copy of one of the record's strings (a block of the local heap), read no further than
  // the record reaches; null when the string is absent.
  WCHAR* Copy(PCWSTR text) const {
    if (text == nullptr) return nullptr;
    const auto* at = reinterpret_cast<const BYTE*>(text);
    size_t length = 0;
    if (at >= answer.block && at < answer.block + bytes) {
      length = WideLength(text, static_cast<size_t>(answer.block + bytes - at) / sizeof(WCHAR));
    } else {
      length = WideLength(text);
    }
    auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, (length + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return nullptr;
    for (size_t i = 0; i < length; ++i) copy[i] = text[i];
    return copy;
  }
};

// The job's submission time in the machine's local time.
bool LocalSubmissionTime(const JOB_INFO_2W& job, SYSTEMTIME* local) {
  FILETIME universal{};
  FILETIME localFile{};
  return SystemTimeToFileTime(&job.Submitted, &universal) &&
         FileTimeToLocalFileTime(&universal, &localFile) && FileTimeToSystemTime(&localFile, local);
}

bool IsDateSeparator(WCHAR c) { return c == u'/' || c == u'-' || c == u'.'; }

// The locale's short date rewritten as two-digit parts joined by "/": 3/5/2007 and 05.03.2007
// become 03/05/2007 and 05/03/2007. Empty when the locale cannot format the date.
void DateText(const SYSTEMTIME& date, WCHAR* text, size_t units) {
  text[0] = 0;
  WCHAR shown[kDateUnits] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &date, nullptr, shown,
                     static_cast<int>(kDateUnits)) == 0) {
    return;
  }
  int part = 0;
  for (PCWSTR at = shown; *at != 0;) {
    while (*at != 0 && IsDateSeparator(*at)) ++at;
    if (*at == 0) break;
    PCWSTR start = at;
    while (*at != 0 && !IsDateSeparator(*at)) ++at;
    const auto length = static_cast<size_t>(at - start);
    if (length < 2) StringCchCatW(text, units, u"0");
    StringCchCatNW(text, units, start, length);
    if (part < 2) StringCchCatW(text, units, u"/");
    ++part;
  }
}

// The name of a job without a usable document name: the day and minute it was submitted.
void DateAndTimeName(HANDLE printer, DWORD jobId, WCHAR (&name)[kPjlNameUnits]) {
  JobRecord record;
  SYSTEMTIME local{};
  if (!record.Read(printer, jobId) || !LocalSubmissionTime(*record.info(), &local)) return;
  WCHAR date[kDateUnits];
  DateText(local, date, kDateUnits);
  if (date[0] != 0) {
    StringCchPrintfW(name, kPjlNameUnits, u"%s %02.02d:%02.02d", date, int{local.wHour},
                     int{local.wMinute});
  } else {
    StringCchPrintfW(name, kPjlNameUnits, u"%02.02d:%02.02d", int{local.wHour}, int{local.wMinute});
  }
}

bool StartsWith(PCWSTR text, size_t length, PCWSTR prefix) {
  size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= length || text[i] != prefix[i]) return false;
  }
  return true;
}

// Moves `text` past the last `separator` within its `length` units.
void KeepAfterLast(PCWSTR& text, size_t& length, WCHAR separator) {
  for (size_t i = length; i > 0; --i) {
    if (text[i - 1] == separator) {
      text += i;
      length -= i;
      return;
    }
  }
}

// UTF-8 text of `text` in a block of the local heap the caller frees, or null.
char* ToUtf8(PCWSTR text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  auto* utf8 = static_cast<char*>(LocalAlloc(LPTR, static_cast<SIZE_T>(bytes)));
  if (utf8 == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, bytes, nullptr, nullptr) != bytes) {
    LocalFree(utf8);
    return nullptr;
  }
  return utf8;
}

// The user callback 5 names, in a block of the local heap the caller frees: the job's owner as
// the spooler has it, else the prepared user name; filtered, and when that leaves nothing,
// the driver's own word for an unknown user.
WCHAR* CallbackUser(PDEVOBJ devobj, const RenderPdev* pdev) {
  JobRecord record;
  WCHAR* user = nullptr;
  if (record.Read(devobj->hPrinter, static_cast<DWORD>(pdev->jobId))) {
    user = record.Copy(record.info()->pUserName);
  }
  if (user == nullptr) {
    user = static_cast<WCHAR*>(LocalAlloc(LPTR, kDriverStringUnits * sizeof(WCHAR)));
    if (user == nullptr) return nullptr;
    StringCchCopyNW(user, kDriverStringUnits, pdev->pjlUserName, kPjlNameChars);
  }
  FilterPjlText(user, EncodingName(pdev));
  if (user[0] != 0) return user;
  LocalFree(user);

  WCHAR text[kDriverStringUnits];
  CallScope scope;
  if (!LoadDriverString(scope, devobj->hPrinter, kUntitledUserString, text)) {
    StringCchCopyW(text, kDriverStringUnits, kUntitled);
  }
  user = static_cast<WCHAR*>(LocalAlloc(LPTR, kDriverStringUnits * sizeof(WCHAR)));
  if (user != nullptr) StringCchCopyW(user, kDriverStringUnits, text);
  return user;
}

}  // namespace

void MakeJobNameFromDocument(HANDLE printer, DWORD jobId, const WCHAR* documentName,
                             WCHAR (&destination)[kPjlNameUnits],
                             const WCHAR* encodingName) noexcept {
  destination[0] = 0;
  if (documentName != nullptr) {
    PCWSTR name = documentName;
    size_t length = WideLength(name);
    if (length > kPjlNameUnits) {
      for (PCWSTR prefix : kApplicationPrefixes) {
        if (StartsWith(name, length, prefix)) {
          const size_t prefixLength = WideLength(prefix);
          name += prefixLength;
          length -= prefixLength;
          break;
        }
      }
      // A long name is most likely a path; its last component is what the user knows it by.
      if (length > kPjlNameUnits) {
        KeepAfterLast(name, length, u'/');
        KeepAfterLast(name, length, u'\\');
      }
    }
    StringCchCopyNW(destination, kPjlNameUnits, name,
                    length < kPjlNameChars ? length : kPjlNameChars);
    FilterPjlText(destination, encodingName);
  }
  if (destination[0] == 0) {
    DateAndTimeName(printer, jobId, destination);
    FilterPjlText(destination, encodingName);
  }
  if (destination[0] == 0) StringCchCopyW(destination, kPjlNameUnits, kUntitled);
}

bool PrepareStorageNames(PDEVOBJ devobj, RenderPdev* pdev, const WCHAR* documentName) noexcept {
  if (devobj == nullptr || devobj->pOEMDM == nullptr || pdev == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (devobj->hPrinter == nullptr || pdev->jobId == 0) return true;
  const void* devmode = devobj->pOEMDM;
  const bool customJobName = DevmodeInt32<devmode::kUseCustomJobName>(devmode) != 0;

  pdev->pjlUserName[0] = 0;
  if (DevmodeInt32<devmode::kUseCustomUserName>(devmode) != 0) {
    // The entered name need not end within its field.
    GetDevmodeText16<devmode::kJobStorageUserName, devmode::kJobStorageNameUnits>(
        devmode, pdev->pjlUserName, kPjlNameUnits);
  } else {
    WCHAR logon[UNLEN + 1] = {};
    DWORD units = UNLEN + 1;
    if (GetUserNameW(logon, &units)) {
      StringCchCopyNW(pdev->pjlUserName, kPjlNameUnits, logon, kPjlNameChars);
    }
  }
  if (pdev->pjlUserName[0] != 0 && !customJobName) {
    FilterPjlText(pdev->pjlUserName, EncodingName(pdev));
  }
  if (pdev->pjlUserName[0] == 0) StringCchCopyW(pdev->pjlUserName, kPjlNameUnits, kUntitled);

  if (DevmodeInt32<devmode::kRetentionMode>(devmode) != 0 && !customJobName) {
    MakeJobNameFromDocument(devobj->hPrinter, static_cast<DWORD>(pdev->jobId), documentName,
                            pdev->pjlJobName, EncodingName(pdev));
  }
  return true;
}

void WriteUserAndJobNames(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr) return;
  const void* devmode = devobj->pOEMDM;
  const std::int32_t retentionMode = DevmodeInt32<devmode::kRetentionMode>(devmode);
  const std::int32_t retentionFeature = DevmodeInt32<devmode::kJobRetentionFeature>(devmode);
  // Where the printer retains jobs, the retention lines carry the names instead.
  if (retentionFeature != 0 && (retentionFeature != 1 || retentionMode != 0)) return;

  LocalBlock<char> user{nullptr};
  {
    LocalBlock<WCHAR> text{CallbackUser(devobj, pdev)};
    if (text.block == nullptr) return;
    user.block = ToUtf8(text.block);
  }
  if (user.block == nullptr) return;

  // The job's name line, when there is one, is made first: a long user name gives way to it.
  char jobLine[kPjlPieceBytes] = {};
  if (DevmodeInt32<devmode::kJobRetentionInstalled>(devmode) == 0 || retentionMode == 0) {
    pdev->documentName[kDocumentNameUnits - 1] = 0;
    FilterPjlText(pdev->documentName, EncodingName(pdev));
    LocalBlock<char> document{ToUtf8(pdev->documentName)};
    if (document.block != nullptr) {
      AppendPjlLine(jobLine, sizeof jobLine, "@PJL SET JOBNAME=\"", document.block,
                    std::strlen(document.block), "\"\r\n");
    }
  }
  char piece[kPjlPieceBytes] = {};
  AppendPjlLine(piece, sizeof piece, "@PJL SET USERNAME=\"", user.block, std::strlen(user.block),
                "\"\r\n", true, std::strlen(jobLine));
  AppendPjlLine(piece, sizeof piece, jobLine, "", 0, "");

  size_t length = 0;
  StringCchLengthA(piece, sizeof piece, &length);
  WriteSpoolViaServices(devobj, piece, static_cast<DWORD>(length));
}

}  // namespace vq
