#include "jobcontrol/DriverStrings.h"

#include "core/SiblingFiles.h"
#include "core/TextCompare.h"
#include "win32/heap.h"
#include "win32/modules.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/system.h"
#include "win32/text.h"

namespace vq {
namespace {

constexpr WCHAR kStringLibraryName[] = u"QRNSTR.DLL";
constexpr LANGID kFallbackLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr UINT kStringsPerBlock = 16;
constexpr DWORD kDriverInfoLevel = 3;
constexpr size_t kHelpPathUnits = MAX_PATH;
// Room for a copied resource name; a longer name cannot be looked up again and finds nothing.
constexpr size_t kResourceNameUnits = 256;

// Frees a local heap block when it goes out of scope.
struct LocalBlock {
  void* block = nullptr;
  ~LocalBlock() {
    if (block != nullptr) LocalFree(block);
  }
};

HMODULE StringLibrary(CallScope& scope, HANDLE printer) {
  if (scope.stringLibrary() != nullptr) return scope.stringLibrary();
  PWSTR path = SiblingFilePath(printer, kStringLibraryName);
  // Only the library's resources are wanted; none of its code runs.
  HMODULE library = LoadLibraryExW(path != nullptr ? path : kStringLibraryName, nullptr,
                                   DONT_RESOLVE_DLL_REFERENCES);
  if (path != nullptr) LocalFree(path);
  scope.AdoptStringLibrary(library);
  return scope.stringLibrary();
}

// A resource type or name as the enumeration hands it over: a number, or text that lives only
// for the callback and is therefore copied.
struct ResourceId {
  bool numeric = false;
  ULONG_PTR number = 0;
  WCHAR text[kResourceNameUnits] = {};

  void Take(PCWSTR id) {
    numeric = IS_INTRESOURCE(id);
    if (numeric) {
      number = reinterpret_cast<ULONG_PTR>(id);
    } else {
      StringCchCopyW(text, kResourceNameUnits, id);
    }
  }
  PCWSTR Get() const { return numeric ? MAKEINTRESOURCEW(number) : text; }
};

struct FallbackSearch {
  bool typeFound = false;
  ResourceId type;
  bool nameFound = false;
  ResourceId name;
  WORD wantedPrimary = 0;
  LANGID chosen = kFallbackLanguage;
};

BOOL TakeStringType(HMODULE, LPWSTR type, LONG_PTR param) {
  auto* search = reinterpret_cast<FallbackSearch*>(param);
  const bool strings = IS_INTRESOURCE(type)
                           ? type == RT_STRING
                           : EqualsIgnoringCase(std::u16string_view(type), u"RT_STRING");
  if (!strings) return TRUE;
  search->typeFound = true;
  search->type.Take(type);
  return FALSE;
}

BOOL TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* search = reinterpret_cast<FallbackSearch*>(param);
  search->nameFound = true;
  search->name.Take(name);
  return FALSE;
}

BOOL TakeSameLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  auto* search = reinterpret_cast<FallbackSearch*>(param);
  if (PRIMARYLANGID(language) != search->wantedPrimary) return TRUE;
  search->chosen = language;
  return FALSE;
}

// The language the library's strings are taken in when the user's own is missing: the first
// language of the first string block that shares the user's primary language, else US English.
LANGID FallbackLanguage(HMODULE library, LANGID user) {
  FallbackSearch search;
  search.wantedPrimary = PRIMARYLANGID(user);
  const auto param = reinterpret_cast<LONG_PTR>(&search);
  EnumResourceTypesW(library, TakeStringType, param);
  if (!search.typeFound) return search.chosen;
  EnumResourceNamesW(library, search.type.Get(), TakeFirstName, param);
  if (!search.nameFound) return search.chosen;
  EnumResourceLanguagesW(library, search.type.Get(), search.name.Get(), TakeSameLanguage, param);
  return search.chosen;
}

struct LanguageCodeEntry {
  WORD primary;
  WCHAR code[3];
};

// The two-letter codes of the help files' names, by primary language; Chinese is told apart by
// its sublanguage, and every language not listed is English.
constexpr LanguageCodeEntry kLanguageCodes[] = {
    {LANG_ARABIC, u"AR"},    {LANG_CATALAN, u"CA"},   {LANG_CZECH, u"CS"},
    {LANG_DANISH, u"DA"},    {LANG_GERMAN, u"DE"},    {LANG_GREEK, u"EL"},
    {LANG_SPANISH, u"ES"},   {LANG_FINNISH, u"FI"},   {LANG_FRENCH, u"FR"},
    {LANG_HEBREW, u"HE"},    {LANG_HUNGARIAN, u"HU"}, {LANG_ITALIAN, u"IT"},
    {LANG_JAPANESE, u"JA"},  {LANG_KOREAN, u"KO"},    {LANG_DUTCH, u"NL"},
    {LANG_NORWEGIAN, u"NO"}, {LANG_POLISH, u"PL"},    {LANG_PORTUGUESE, u"PT"},
    {LANG_RUSSIAN, u"RU"},   {LANG_SLOVAK, u"SK"},    {LANG_SWEDISH, u"SV"},
    {LANG_THAI, u"TH"},      {LANG_TURKISH, u"TR"},
};

PCWSTR LanguageCode(LANGID language) {
  if (PRIMARYLANGID(language) == LANG_CHINESE) {
    return SUBLANGID(language) == SUBLANG_CHINESE_TRADITIONAL ? u"HT" : u"HC";
  }
  for (const LanguageCodeEntry& entry : kLanguageCodes) {
    if (entry.primary == PRIMARYLANGID(language)) return entry.code;
  }
  return u"EN";
}

// The spooler's answer for the printer's driver (a block of the local heap the caller frees),
// with its size, or null.
BYTE* ReadDriverInfo(HANDLE printer, DWORD* bytes) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, kDriverInfoLevel, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return nullptr;
  auto* answer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (answer == nullptr) return nullptr;
  if (!GetPrinterDriverW(printer, nullptr, kDriverInfoLevel, answer, needed, &needed)) {
    LocalFree(answer);
    return nullptr;
  }
  *bytes = needed;
  return answer;
}

// The units of the answer from `at` to its end: text the spooler placed in its answer is read
// no further.
size_t UnitsLeft(const BYTE* answer, DWORD bytes, PCWSTR at) {
  const auto* start = reinterpret_cast<const BYTE*>(at);
  if (start < answer || start >= answer + bytes) return 0;
  return static_cast<size_t>(answer + bytes - start) / sizeof(WCHAR);
}

bool ContainsHelpPrefix(PCWSTR entry, size_t length) {
  constexpr WCHAR kPrefix[] = u"QRNHL";
  constexpr size_t kPrefixUnits = 5;
  for (size_t start = 0; start + kPrefixUnits <= length; ++start) {
    size_t i = 0;
    while (i < kPrefixUnits && AsciiUpper(entry[start + i]) == kPrefix[i]) ++i;
    if (i == kPrefixUnits) return true;
  }
  return false;
}

// The help file's name in the user's language: the dependent file's name, upper case, split at
// every "L" and "." (two separators side by side leave an empty part between them); its first
// part, the language code and its second part, then ".HLP". QRNHLXY.HLP becomes QRNHDEXY.HLP
// for a German user, QRNHL.HLP becomes QRNHDE.HLP.
bool LocalisedHelpName(PCWSTR entry, size_t length, LANGID language, WCHAR* name,
                       size_t nameUnits) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (entry[i] == u'\\') start = i + 1;
  }
  WCHAR parts[2][MAX_PATH] = {};
  size_t part = 0;
  size_t filled = 0;
  for (size_t i = start; i < length && part < 2; ++i) {
    const WCHAR c = AsciiUpper(entry[i]);
    if (c == u'L' || c == u'.') {
      ++part;
      filled = 0;
      continue;
    }
    if (filled + 1 < MAX_PATH) parts[part][filled++] = c;
  }
  name[0] = 0;
  return SUCCEEDED(StringCchCatW(name, nameUnits, parts[0])) &&
         SUCCEEDED(StringCchCatW(name, nameUnits, LanguageCode(language))) &&
         SUCCEEDED(StringCchCatW(name, nameUnits, parts[1])) &&
         SUCCEEDED(StringCchCatW(name, nameUnits, u".HLP"));
}

}  // namespace

bool StringFromBlock(const void* data, DWORD bytes, UINT index,
                     WCHAR (&destination)[kDriverStringUnits]) noexcept {
  destination[0] = 0;
  if (data == nullptr) return false;
  const auto* units = static_cast<const BYTE*>(data);
  const size_t total = bytes / sizeof(WCHAR);
  // The block comes from a file: no count is trusted to stay inside it.
  auto unitAt = [units](size_t i) {
    return static_cast<WCHAR>(units[2 * i] | (units[2 * i + 1] << 8));
  };
  size_t at = 0;
  for (UINT skipped = 0; skipped < index; ++skipped) {
    if (at >= total) return false;
    const size_t count = unitAt(at);
    if (count > total - at - 1) return false;
    at += 1 + count;
  }
  if (at >= total) return false;
  size_t count = unitAt(at);
  if (count > total - at - 1) return false;
  if (count > kDriverStringUnits - 1) count = kDriverStringUnits - 1;
  for (size_t i = 0; i < count; ++i) destination[i] = unitAt(at + 1 + i);
  destination[count] = 0;
  return count > 0;
}

bool LoadDriverString(CallScope& scope, HANDLE printer, UINT number,
                      WCHAR (&destination)[kDriverStringUnits]) noexcept {
  destination[0] = 0;
  HMODULE library = StringLibrary(scope, printer);
  if (library == nullptr) return false;

  // String tables come in blocks of sixteen, numbered from 1.
  PCWSTR block = MAKEINTRESOURCEW(number / kStringsPerBlock + 1);
  HRSRC resource = FindResourceExW(library, RT_STRING, block, CallScopeUiLanguage());
  if (resource == nullptr && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND) {
    const LANGID fallback = FallbackLanguage(library, CallScopeUiLanguage());
    SetCallScopeUiLanguage(fallback);
    resource = FindResourceExW(library, RT_STRING, block, fallback);
  }
  if (resource == nullptr) return false;
  HGLOBAL loaded = LoadResource(library, resource);
  if (loaded == nullptr) return false;
  return StringFromBlock(LockResource(loaded), SizeofResource(library, resource),
                         number % kStringsPerBlock, destination);
}

WCHAR* HelpFilePath(HANDLE printer) noexcept {
  DWORD answerBytes = 0;
  LocalBlock answer{ReadDriverInfo(printer, &answerBytes)};
  if (answer.block == nullptr) return nullptr;
  const auto* bytes = static_cast<const BYTE*>(answer.block);
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(bytes);

  WCHAR name[kHelpPathUnits] = {};
  if (info->pDependentFiles != nullptr) {
    PCWSTR entry = info->pDependentFiles;
    size_t left = UnitsLeft(bytes, answerBytes, entry);
    // The list ends with an empty entry, or where the answer ends.
    while (left > 0 && entry[0] != 0) {
      const size_t length = WideLength(entry, left);
      if (ContainsHelpPrefix(entry, length)) {
        if (!LocalisedHelpName(entry, length, GetUserDefaultUILanguage(), name, kHelpPathUnits)) {
          return nullptr;
        }
        break;
      }
      if (length >= left) break;
      entry += length + 1;
      left -= length + 1;
    }
  }

  auto* path = static_cast<WCHAR*>(LocalAlloc(LPTR, kHelpPathUnits * sizeof(WCHAR)));
  if (path == nullptr) return nullptr;
  const DWORD tempUnits = GetTempPathW(kHelpPathUnits, path);
  // A path cut to fit would name some other file; such a path is no answer.
  if (tempUnits == 0 || tempUnits >= kHelpPathUnits ||
      FAILED(StringCchCatW(path, kHelpPathUnits, name))) {
    LocalFree(path);
    return nullptr;
  }
  // The long form replaces the path only when it was had whole.
  WCHAR longPath[kHelpPathUnits] = {};
  const DWORD longUnits = GetLongPathNameW(path, longPath, kHelpPathUnits);
  if (longUnits > 0 && longUnits < kHelpPathUnits) {
    StringCchCopyW(path, kHelpPathUnits, longPath);
  }
  return path;
}

}  // namespace vq
