#include "jobcontrol/JobStartHeader.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/CallScope.h"
#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "core/TextCompare.h"
#include "jobcontrol/DriverStrings.h"
#include "jobcontrol/PjlText.h"
#include "settings/KeywordTables.h"
#include "win32/heap.h"
#include "win32/registry.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/system.h"
#include "win32/text.h"
#include "win32/time.h"
#include "win32/uuid.h"
#include "win32/version.h"

namespace vq {
namespace {

constexpr size_t kPjlPieceSize = 1000;
constexpr size_t kVersionTextSize = 256;
// Registry text is read into this many bytes; one more unit keeps room for a NUL the stored
// value may lack.
constexpr DWORD kRegistryTextBytes = 256;
constexpr size_t kRegistryTextUnits = kRegistryTextBytes / sizeof(WCHAR) + 1;
// The printer shows no more of the document name in its job log.
constexpr size_t kCommentDocumentBytes = 75;
constexpr DWORD kJobInfoLevel = 2;
constexpr DWORD kDriverInfoLevel = 3;

constexpr WCHAR kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr WCHAR kWinlogonKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr std::u16string_view kPluginFileName = u"QRNREN.DLL";
constexpr char kUntitledUser[] = "UNTITLED";

enum AccountingMode : std::int32_t {
  kNoAccounting = 0,
  kJobAccounting = 1,
  kTimeStamp = 2,
  kJobAccountingAndTimeStamp = 3,
};

enum PjlEncoding : std::int32_t { kEncodingUtf8 = 1, kEncodingUtf8Subset = 4 };

// A block of the local heap, freed when it goes out of scope.
template <typename T>
class LocalPtr {
 public:
  LocalPtr() = default;
  explicit LocalPtr(void* block) : block_(static_cast<T*>(block)) {}
  LocalPtr(LocalPtr&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  LocalPtr& operator=(LocalPtr&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~LocalPtr() {
    if (block_ != nullptr) LocalFree(block_);
  }
  T* get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  T* block_ = nullptr;
};

// Text made with printf, cut to fit a piece.
class Formatted {
 public:
  [[gnu::format(printf, 2, 3)]] explicit Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    StringCchVPrintfA(text_, sizeof text_, format, args);
    va_end(args);
  }
  const char* get() const { return text_; }

 private:
  char text_[kPjlPieceSize] = {};
};

// One PJL piece of whole lines, at most kPjlPieceSize - 1 bytes. A line is its head, a field
// of outside text and its tail, which closes the field's quote and ends the line: a field too
// long for the piece is cut, the tail never, so that no line is left open for the next one to
// join. A line whose head and tail alone do not fit is left out.
class PjlPiece {
 public:
  // `field` is UTF-8 cut before a character, or (`utf8` false) single-byte text; the field is
  // cut to leave `reserve` bytes free for the lines that follow.
  void AppendLine(const char* head, const char* field, size_t fieldBytes, const char* tail,
                  bool utf8 = true, size_t reserve = 0) {
    AppendPjlLine(text_, kPjlPieceSize, head, field, fieldBytes, tail, utf8, reserve);
  }
  void AppendLine(const char* head, const char* field, const char* tail, bool utf8 = true,
                  size_t reserve = 0) {
    AppendLine(head, field, std::strlen(field), tail, utf8, reserve);
  }
  // Whole lines: a line of its own, or the lines of another piece.
  void AppendLine(const char* line) { AppendLine(line, "", 0, ""); }
  void AppendLines(const PjlPiece& other) {
    if (length() + other.length() <= kPjlPieceSize - 1) {
      StringCchCatA(text_, kPjlPieceSize, other.text_);
    }
  }
  size_t length() const { return std::strlen(text_); }

  void Write(PDEVOBJ devobj, DWORD (*write)(PDEVOBJ, const void*, DWORD)) const {
    const size_t bytes = length();
    if (bytes != 0) write(devobj, text_, static_cast<DWORD>(bytes));
  }

 private:
  char text_[kPjlPieceSize] = {};
};

// UTF-16 text in a code page, NUL-terminated in a block of the local heap; empty when it
// cannot be converted.
LocalPtr<char> ConvertText(UINT codePage, PCWSTR text) {
  const int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  LocalPtr<char> converted(LocalAlloc(LPTR, static_cast<SIZE_T>(bytes)));
  if (!converted) return {};
  if (WideCharToMultiByte(codePage, 0, text, -1, converted.get(), bytes, nullptr, nullptr) !=
      bytes) {
    return {};
  }
  converted.get()[bytes - 1] = 0;
  return converted;
}

// Names the system hands over unfiltered (printer, product, computer, domain) go inside a
// quoted PJL string too: a double quote would end the string early and a control character
// would break the line, so both become the filter's replacement mark.
void QuoteSafe(char* text) {
  for (char* at = text; *at != 0; ++at) {
    if (*at == '"' || static_cast<unsigned char>(*at) < 0x20) *at = '~';
  }
}

LocalPtr<char> ConvertQuoteSafeAnsi(PCWSTR text) {
  LocalPtr<char> converted = ConvertText(CP_ACP, text);
  if (converted) QuoteSafe(converted.get());
  return converted;
}

// A text value of the registry, read into kRegistryTextBytes and NUL-terminated within them
// whether or not the stored value carries its NUL. False when the value is missing, is not
// text or does not fit.
bool ReadRegistryText(PCWSTR keyPath, PCWSTR valueName, WCHAR (&text)[kRegistryTextUnits]) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = REG_NONE;
  DWORD bytes = kRegistryTextBytes;
  const LONG status =
      RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  const size_t units = (bytes < kRegistryTextBytes ? bytes : kRegistryTextBytes) / sizeof(WCHAR);
  text[WideLength(text, units)] = 0;
  return true;
}

// The spooler's record of the job, in a block of the local heap. Its strings are read only when
// they lie inside the record and end within it; anything else counts as empty.
class JobRecord {
 public:
  bool Read(HANDLE printer, DWORD jobId) {
    DWORD needed = 0;
    GetJobW(printer, jobId, kJobInfoLevel, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_2W)) return false;
    block_ = LocalPtr<BYTE>(LocalAlloc(LPTR, needed));
    if (!block_) return false;
    if (!GetJobW(printer, jobId, kJobInfoLevel, block_.get(), needed, &needed)) return false;
    bytes_ = needed;
    return true;
  }
  const JOB_INFO_2W& info() const { return *reinterpret_cast<const JOB_INFO_2W*>(block_.get()); }
  // The text of one of the record's string fields, writable (the filter works in place).
  PWSTR Text(PWSTR JOB_INFO_2W::*field) {
    PWSTR text = reinterpret_cast<JOB_INFO_2W*>(block_.get())->*field;
    const BYTE* at = reinterpret_cast<const BYTE*>(text);
    const BYTE* end = block_.get() + bytes_;
    if (text == nullptr || at < block_.get() || at >= end) return empty_;
    const size_t units = static_cast<size_t>(end - at) / sizeof(WCHAR);
    return WideLength(text, units) < units ? text : empty_;
  }

 private:
  LocalPtr<BYTE> block_;
  DWORD bytes_ = 0;
  WCHAR empty_[1] = {};
};

// The job's user, filtered, in UTF-8. A name that filters to nothing becomes the driver's
// string for an unknown user, or "UNTITLED" without it.
LocalPtr<char> UserNameUtf8(CallScope& scope, HANDLE printer, PWSTR user,
                            const WCHAR* encodingName) {
  FilterPjlText(user, encodingName);
  if (user[0] != 0) return ConvertText(CP_UTF8, user);
  WCHAR untitled[kDriverStringUnits] = {};
  if (LoadDriverString(scope, printer, kUntitledUserString, untitled)) {
    untitled[kDriverStringUnits - 1] = 0;
    return ConvertText(CP_UTF8, untitled);
  }
  LocalPtr<char> fallback(LocalAlloc(LPTR, sizeof kUntitledUser));
  if (fallback) std::memcpy(fallback.get(), kUntitledUser, sizeof kUntitledUser);
  return fallback;
}

bool LocalSubmissionTime(const JOB_INFO_2W& job, SYSTEMTIME& local) {
  return SystemTimeToTzSpecificLocalTime(nullptr, &job.Submitted, &local) != FALSE;
}

// The file-name part of a path, after its last backslash.
std::u16string_view FileNamePart(PCWSTR path, size_t length) {
  const std::u16string_view whole(path, length);
  const size_t slash = whole.rfind(u'\\');
  return slash == std::u16string_view::npos ? whole : whole.substr(slash + 1);
}

// A file's version as four decimal numbers joined by points, from the fixed file information
// of its version resource.
bool ReadFileVersion(PCWSTR path, char (&text)[kVersionTextSize]) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  LocalPtr<BYTE> block(LocalAlloc(LPTR, size));
  if (!block || !GetFileVersionInfoW(path, 0, size, block.get())) return false;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.get(), u"\\", &value, &length) || value == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, value, sizeof info);
  StringCchPrintfA(text, kVersionTextSize, "%u.%u.%u.%u", HIWORD(info.dwFileVersionMS),
                   LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
                   LOWORD(info.dwFileVersionLS));
  return true;
}

// The driver's information at level 3, in a block of the local heap.
class DriverInfo {
 public:
  bool Read(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, kDriverInfoLevel, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_3W)) return false;
    block_ = LocalPtr<BYTE>(LocalAlloc(LPTR, needed));
    if (!block_) return false;
    if (!GetPrinterDriverW(printer, nullptr, kDriverInfoLevel, block_.get(), needed, &needed)) {
      return false;
    }
    bytes_ = needed;
    return true;
  }
  const DRIVER_INFO_3W& info() const {
    return *reinterpret_cast<const DRIVER_INFO_3W*>(block_.get());
  }
  // The units the spooler's answer still holds from `text` on; 0 for a null text or one that
  // does not lie inside the answer, which is read as missing.
  size_t UnitsFrom(PCWSTR text) const {
    const BYTE* at = reinterpret_cast<const BYTE*>(text);
    const BYTE* end = block_.get() + bytes_;
    if (text == nullptr || at < block_.get() || at >= end) return 0;
    return static_cast<size_t>(end - at) / sizeof(WCHAR);
  }

 private:
  LocalPtr<BYTE> block_;
  DWORD bytes_ = 0;
};

// The plug-in's version, from its own entry in the driver's dependent files. A driver without
// a list gives an empty version; a list without the plug-in, or a plug-in without a readable
// version, fails.
bool PluginVersion(const DriverInfo& driver, char (&version)[kVersionTextSize]) {
  version[0] = 0;
  PCWSTR entry = driver.info().pDependentFiles;
  size_t units = driver.UnitsFrom(entry);
  if (units == 0 || entry[0] == 0) return true;
  while (units > 0 && entry[0] != 0) {
    const size_t length = WideLength(entry, units);
    if (length == units) return false;  // an entry that runs off the answer ends the list
    if (EqualsIgnoringCase(FileNamePart(entry, length), kPluginFileName)) {
      return ReadFileVersion(entry, version);
    }
    entry += length + 1;
    units -= length + 1;
  }
  return false;
}

// The version of the host's driver file, which must be the universal driver's library; a
// driver without a path gives an empty version.
bool UnidrvVersion(const DriverInfo& driver, char (&version)[kVersionTextSize]) {
  version[0] = 0;
  PCWSTR path = driver.info().pDriverPath;
  const size_t units = driver.UnitsFrom(path);
  if (units == 0) return true;
  const size_t length = WideLength(path, units);
  if (length == units) return false;
  const std::u16string_view name = FileNamePart(path, length);
  if (!ContainsIgnoringCase(name, u"UNIDRV") || !ContainsIgnoringCase(name, u".DLL")) {
    return false;
  }
  return ReadFileVersion(path, version);
}

void WriteJobNameLine(PDEVOBJ devobj, RenderPdev& pdev, const WCHAR* encodingName) {
  WCHAR* name = pdev.documentName;
  if (WideLength(name, kDocumentNameUnits) == kDocumentNameUnits) {
    name[kDocumentNameUnits - 1] = 0;
  }
  FilterPjlText(name, encodingName);
  const LocalPtr<char> utf8 = ConvertText(CP_UTF8, name);
  if (!utf8) return;
  PjlPiece line;
  line.AppendLine("@PJL JOB NAME=\"", utf8.get(), "\"\r\n");
  line.Write(devobj, WriteSpoolViaServices);
}

void WriteCodeSetLine(PDEVOBJ devobj) {
  PjlPiece line;
  line.AppendLine("@PJL SET STRINGCODESET=UTF8\r\n");
  line.Write(devobj, WriteSpoolViaServices);
}

// Two comment lines that name the printer, the driver and the system, then the user, the
// document and the day the job was submitted. Written whole or not at all.
void WriteDriverComment(PDEVOBJ devobj, CallScope& scope, const WCHAR* encodingName) {
  HANDLE printer = devobj->hPrinter;
  if (printer == nullptr) return;

  WCHAR productName[kRegistryTextUnits] = {};
  if (!ReadRegistryText(kCurrentVersionKey, u"ProductName", productName)) return;

  OSVERSIONINFOEXW os{};
  os.dwOSVersionInfoSize = sizeof os;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&os))) return;

  DriverInfo driver;
  if (!driver.Read(printer)) return;
  char pluginVersion[kVersionTextSize] = {};
  char unidrvVersion[kVersionTextSize] = {};
  if (!PluginVersion(driver, pluginVersion) || !UnidrvVersion(driver, unidrvVersion)) return;

  JobRecord job;
  if (!job.Read(printer, static_cast<DWORD>(PdevOf(devobj)->jobId))) return;
  const LocalPtr<char> user =
      UserNameUtf8(scope, printer, job.Text(&JOB_INFO_2W::pUserName), encodingName);
  PWSTR documentText = job.Text(&JOB_INFO_2W::pDocument);
  FilterPjlText(documentText, encodingName);
  const LocalPtr<char> document = ConvertText(CP_UTF8, documentText);
  const LocalPtr<char> printerName = ConvertQuoteSafeAnsi(job.Text(&JOB_INFO_2W::pPrinterName));
  const LocalPtr<char> product = ConvertQuoteSafeAnsi(productName);
  SYSTEMTIME submitted{};
  if (!user || !document || !printerName || !product ||
      !LocalSubmissionTime(job.info(), submitted)) {
    return;
  }

  PjlPiece comment;
  const Formatted versions(" (%s); %s %d.%d.%d.%d; Unidrv %s\"\r\n", pluginVersion, product.get(),
                           static_cast<int>(os.dwMajorVersion), static_cast<int>(os.dwMinorVersion),
                           static_cast<int>(os.dwBuildNumber), static_cast<int>(os.wProductType),
                           unidrvVersion);
  comment.AppendLine("@PJL COMMENT \"", printerName.get(), versions.get(), false);
  const size_t documentBytes = std::strlen(document.get());
  const int documentKept =
      static_cast<int>(Utf8PrefixLength(document.get(), documentBytes, kCommentDocumentBytes));
  const Formatted rest("; App Filename: %.*s; %d-%d-%d\"\r\n", documentKept, document.get(),
                       submitted.wMonth, submitted.wDay, submitted.wYear);
  comment.AppendLine("@PJL COMMENT \"Username: ", user.get(), rest.get());
  comment.Write(devobj, WriteSpoolViaProcs);
}

// The computer the job came from, without the two backslashes of its network name.
PWSTR WithoutLeadingBackslashes(PWSTR machine) {
  for (int i = 0; i < 2 && machine[0] == u'\\'; ++i) ++machine;
  return machine;
}

// The GUID of this job's accounting record, in its 36-character text form.
LocalPtr<char> NewJobGuid() {
  UUID uuid{};
  if (UuidCreate(&uuid) != RPC_S_OK) return {};
  RPC_WSTR text = nullptr;
  const RPC_STATUS status = UuidToStringW(&uuid, &text);
  LocalPtr<char> converted;
  if (status == RPC_S_OK && text != nullptr) converted = ConvertText(CP_ACP, text);
  if (text != nullptr) RpcStringFreeW(&text);
  return converted;
}

void AppendAttribute(PjlPiece& block, int number, const char* value, bool utf8,
                     size_t reserve = 0) {
  block.AppendLine(Formatted("@PJL SET JOBATTR=\"JobAcct%d=", number).get(), value, "\"\r\n", utf8,
                   reserve);
}

void WriteAccountingBlock(PDEVOBJ devobj, CallScope& scope, std::int32_t mode,
                          const WCHAR* encodingName) {
  HANDLE printer = devobj->hPrinter;
  if (printer == nullptr || devobj->pOEMDM == nullptr) return;
  JobRecord job;
  if (!job.Read(printer, static_cast<DWORD>(PdevOf(devobj)->jobId))) return;

  const LocalPtr<char> user =
      UserNameUtf8(scope, printer, job.Text(&JOB_INFO_2W::pUserName), encodingName);
  const LocalPtr<char> machine =
      ConvertQuoteSafeAnsi(WithoutLeadingBackslashes(job.Text(&JOB_INFO_2W::pMachineName)));
  WCHAR domainText[kRegistryTextUnits] = {};
  const bool domainRead = ReadRegistryText(kWinlogonKey, u"DefaultDomainName", domainText) ||
                          ReadRegistryText(kWinlogonKey, u"CachePrimaryDomain", domainText);
  const LocalPtr<char> domain = domainRead ? ConvertQuoteSafeAnsi(domainText) : LocalPtr<char>();
  SYSTEMTIME local{};
  char submitted[kVersionTextSize] = {};
  if (LocalSubmissionTime(job.info(), local)) {
    StringCchPrintfA(submitted, sizeof submitted, "%u%02u%02u%02u%02u%02u", local.wYear,
                     local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
  }
  const LocalPtr<char> guid = NewJobGuid();
  if (!user || !machine || !domain || submitted[0] == 0 || !guid) return;

  // The user's name is cut, when it must be, to leave room for every line after it.
  const bool accounting = mode == kJobAccounting || mode == kJobAccountingAndTimeStamp;
  PjlPiece rest;
  if (accounting) {
    AppendAttribute(rest, 2, machine.get(), false);
    AppendAttribute(rest, 3, domain.get(), false);
    AppendAttribute(rest, 4, submitted, false);
    AppendAttribute(rest, 5, guid.get(), false);
  }
  if (mode == kTimeStamp || mode == kJobAccountingAndTimeStamp) {
    rest.AppendLine(Formatted("@PJL SET TIMESTAMP=\"%s\"\r\n", submitted).get());
    AppendAttribute(rest, 5, guid.get(), false);
  }
  PjlPiece block;
  if (accounting) AppendAttribute(block, 1, user.get(), true, rest.length());
  block.AppendLines(rest);
  block.Write(devobj, WriteSpoolViaServices);
}

}  // namespace

void WriteJobStartHeader(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr || devobj->pPublicDM == nullptr) return;
  CallScope scope;
  const WCHAR* encodingName = KeywordAt(kPjlEncodingKeywords, pdev->pjlEncoding);
  // A stored mode outside the feature's options asks for no accounting.
  const std::int32_t mode = pdev->jobAccountingMode >= kJobAccounting &&
                                    pdev->jobAccountingMode <= kJobAccountingAndTimeStamp
                                ? pdev->jobAccountingMode
                                : kNoAccounting;

  if (mode != kNoAccounting) {
    WriteJobNameLine(devobj, *pdev, encodingName);
    if (pdev->pjlEncoding == kEncodingUtf8 || pdev->pjlEncoding == kEncodingUtf8Subset) {
      WriteCodeSetLine(devobj);
    }
  }
  WriteDriverComment(devobj, scope, encodingName);
  if (mode != kNoAccounting) WriteAccountingBlock(devobj, scope, mode, encodingName);
}

}  // namespace vq
