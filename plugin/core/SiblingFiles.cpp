#include "core/SiblingFiles.h"

#include "win32/heap.h"
#include "win32/spooler.h"
#include "win32/strsafe.h"
#include "win32/text.h"

namespace vq {
namespace {

constexpr DWORD kDriverInfoLevel = 3;

// Frees a local heap block when it goes out of scope.
struct LocalBlock {
  void* block = nullptr;
  ~LocalBlock() {
    if (block != nullptr) LocalFree(block);
  }
};

// The units of the driver path before its NUL, read no further than the spooler's answer
// reaches when the text lies inside it.
size_t DriverPathLength(const BYTE* answer, DWORD answerBytes, PCWSTR path) {
  const BYTE* at = reinterpret_cast<const BYTE*>(path);
  if (at >= answer && at < answer + answerBytes) {
    return WideLength(path, static_cast<size_t>(answer + answerBytes - at) / sizeof(WCHAR));
  }
  return WideLength(path);
}

}  // namespace

PWSTR SiblingFilePath(HANDLE printer, PCWSTR fileName) noexcept {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, kDriverInfoLevel, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return nullptr;
  LocalBlock answer{LocalAlloc(LPTR, needed)};
  if (answer.block == nullptr) return nullptr;
  auto* bytes = static_cast<BYTE*>(answer.block);
  if (!GetPrinterDriverW(printer, nullptr, kDriverInfoLevel, bytes, needed, &needed)) {
    return nullptr;
  }
  PCWSTR driverPath = reinterpret_cast<const DRIVER_INFO_3W*>(bytes)->pDriverPath;
  if (driverPath == nullptr) return nullptr;

  const size_t length = DriverPathLength(bytes, needed, driverPath);
  size_t slash = length;
  for (size_t i = length; i > 0; --i) {
    if (driverPath[i - 1] == u'\\') {
      slash = i - 1;
      break;
    }
  }
  // A backslash at the very start, or right after a drive letter's first character, leaves no
  // directory to speak of.
  if (slash == length || slash <= 1) return nullptr;

  auto* path = static_cast<PWSTR>(LocalAlloc(LPTR, kSiblingPathUnits * sizeof(WCHAR)));
  if (path == nullptr) return nullptr;
  // A path cut to fit would name some other file; such a path is no answer.
  const bool fits =
      SUCCEEDED(StringCchCopyNW(path, kSiblingPathUnits, driverPath, slash)) &&
      SUCCEEDED(StringCchCatW(path, kSiblingPathUnits, u"\\")) &&
      (fileName == nullptr || SUCCEEDED(StringCchCatW(path, kSiblingPathUnits, fileName)));
  if (!fits) {
    LocalFree(path);
    return nullptr;
  }
  return path;
}

}  // namespace vq
