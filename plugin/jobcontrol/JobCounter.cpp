#include "jobcontrol/JobCounter.h"

#include <cstdint>
#include <mutex>
#include <system_error>

#include "win32/registry.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

constexpr WCHAR kCounterKey[] = u"Software\\Corvane\\tolvek\\";
constexpr WCHAR kCounterValue[] = u"iJobCount";
// The counter is stored as 8-bit decimal digits padded with NULs to exactly this many bytes;
// the settings user interface reads it in that form.
constexpr DWORD kCounterBytes = 5;

// Every device context of the process advances the same registry value; without the lock two
// jobs could read the same count and both store its successor.
constinit std::mutex counterLock;

// Closes a registry key when it goes out of scope.
struct KeyHandle {
  HKEY key = nullptr;
  ~KeyHandle() {
    if (key != nullptr) RegCloseKey(key);
  }
};

bool IsBlank(BYTE c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The decimal number at the start of the stored bytes, as the C library's atoi reads it, but
// never past `bytes` and never beyond the range of the result.
std::int32_t ParseCount(const BYTE* text, DWORD bytes) {
  DWORD at = 0;
  while (at < bytes && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < bytes && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  std::int64_t value = 0;
  for (; at < bytes && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (value < INT32_MAX) value = value * 10 + (text[at] - '0');
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

// The lock covers the device contexts of this process only. Jobs rendered in another process
// (a second spooler host, the settings user interface) can still interleave their own
// read-advance-write with ours and reuse a count; the registry offers no atomic increment, and
// a machine-wide lock would need a named mutex that the platform does not provide here.
bool AdvanceJobCounter(std::int32_t restart, std::int32_t* valueRead) noexcept {
  std::unique_lock<std::mutex> guard(counterLock, std::defer_lock);
  try {
    guard.lock();
  } catch (const std::system_error&) {
    return false;
  }

  KeyHandle handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCounterKey, 0, KEY_ALL_ACCESS, &handle.key) !=
          ERROR_SUCCESS ||
      handle.key == nullptr) {
    return false;
  }
  BYTE stored[kCounterBytes] = {};
  DWORD bytes = sizeof stored;
  DWORD type = REG_NONE;
  if (RegQueryValueExW(handle.key, kCounterValue, nullptr, &type, stored, &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  const std::int32_t count = ParseCount(stored, bytes < sizeof stored ? bytes : sizeof stored);
  // A negative count steps up like any other; only a step past the last number starts again.
  const std::int32_t next = count < kJobCounterLast ? count + 1 : restart;

  char text[kCounterBytes] = {};
  StringCchPrintfA(text, sizeof text, "%d", next);
  RegSetValueExW(handle.key, kCounterValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 kCounterBytes);
  if (valueRead != nullptr) *valueRead = count;
  return true;
}

}  // namespace vq
