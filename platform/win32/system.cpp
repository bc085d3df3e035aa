// System answers come from the simulated machine, never from the real one.
#include "win32/system.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

// A path answer under the platform's convention: the units without the NUL when the path and
// its NUL fit, otherwise the size needed with the NUL and the buffer left alone.
DWORD AnswerPath(const std::u16string& path, LPWSTR buffer, DWORD units) {
  if (path.size() + 1 > units) return static_cast<DWORD>(path.size() + 1);
  path.copy(buffer, path.size());
  buffer[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}

}  // namespace

LANGID GetUserDefaultUILanguage() { return vq::CurrentEnvironment().system.uiLanguage; }

LANGID GetUserDefaultLangID() { return vq::CurrentEnvironment().system.langId; }

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const vq::OsVersion& os = vq::CurrentEnvironment().system.osVersion;
  // The plain record is the extended one's first part; the extended fields are written only
  // when the caller said it passed the extended record.
  info->dwMajorVersion = os.major;
  info->dwMinorVersion = os.minor;
  info->dwBuildNumber = os.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* extended = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    extended->wServicePackMajor = 0;
    extended->wServicePackMinor = 0;
    extended->wSuiteMask = 0;
    extended->wProductType = os.productType;
    extended->wReserved = 0;
  }
  return TRUE;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD units) {
  if (units == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    const std::u16string name = vq::Utf8ToUtf16(vq::CurrentEnvironment().system.userName);
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *units < needed) {
      *units = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = u'\0';
    *units = needed;
    return TRUE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

DWORD GetTempPathW(DWORD units, LPWSTR buffer) {
  if (buffer == nullptr && units != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    std::u16string path = vq::Utf8ToUtf16(vq::CurrentEnvironment().system.tempPath);
    // The temporary directory is always answered with its closing backslash, so that a file
    // name can be appended directly.
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return AnswerPath(path, buffer, units);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD units) {
  if (shortPath == nullptr || (longPath == nullptr && units != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    // Copied first: the caller may expand a path in place.
    const std::u16string path(shortPath, WideLength(shortPath));
    return AnswerPath(path, longPath, units);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

namespace {

struct DebugOutput {
  std::mutex mutex;
  std::function<void(const std::string&)> observer;
};

DebugOutput& DebugOutputState() {
  static DebugOutput state;
  return state;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  std::function<void(const std::string&)> observer;
  {
    DebugOutput& state = DebugOutputState();
    std::lock_guard lock(state.mutex);
    observer = state.observer;
  }
  if (observer) observer(text);
}

void SetDebugOutputObserver(std::function<void(const std::string&)> observer) {
  DebugOutput& state = DebugOutputState();
  std::lock_guard lock(state.mutex);
  state.observer = std::move(observer);
}
