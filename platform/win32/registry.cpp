#include "win32/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "win32/text.h"

namespace {

using vq::StoredValue;
using vq::ValueMap;
using Registry = std::map<std::string, ValueMap, vq::CaseInsensitiveLess>;

constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";

// Rights a predefined key grants: the simulated user may change the whole machine, as the
// printing process does on the real one when it keeps its job counter.
constexpr REGSAM kRootAccess = KEY_ALL_ACCESS;

struct OpenKey {
  std::string path;
  REGSAM access = 0;
};

// Handles are numbers handed out once and never reused, so a closed handle stays invalid
// rather than naming whatever key was opened after it. They stay clear of the predefined keys.
constexpr ULONG_PTR kFirstHandle = 0x1000;
constexpr ULONG_PTR kHandleStep = 4;

struct RegistryState {
  std::mutex mutex;
  std::map<ULONG_PTR, OpenKey> handles;
  ULONG_PTR nextHandle = kFirstHandle;
  std::function<void(const vq::RegistryWrite&)> observer;
};

RegistryState& State() {
  static RegistryState* state = new RegistryState;  // outlives every static destructor
  return *state;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  }
  return true;
}

bool IsRoot(std::string_view path) { return path.find('\\') == std::string_view::npos; }

// A key exists when it is stored or when a stored key lies below it: the machine's keys are
// recorded by their full paths only, so their ancestors are implied.
bool KeyExists(const Registry& registry, const std::string& path) {
  if (IsRoot(path) || registry.contains(path)) return true;
  const std::string prefix = path + "\\";
  const auto below = registry.lower_bound(prefix);
  return below != registry.end() && StartsWithFolded(below->first, prefix);
}

std::optional<OpenKey> Resolve(const RegistryState& state, HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return OpenKey{std::string(kLocalMachine), kRootAccess};
  if (key == HKEY_CURRENT_USER) return OpenKey{std::string(kCurrentUser), kRootAccess};
  const auto found = state.handles.find(reinterpret_cast<ULONG_PTR>(key));
  if (found == state.handles.end()) return std::nullopt;
  return found->second;
}

std::string Utf8(LPCWSTR text) {
  if (text == nullptr) return {};
  return vq::Utf16ToUtf8(std::u16string_view(text, WideLength(text)));
}

// The full path of `subKey` below `base`: one trailing backslash is dropped; a name with an
// empty part ("A\\\\B", "\\A") is refused.
std::optional<std::string> JoinPath(const std::string& base, LPCWSTR subKey) {
  std::string relative = Utf8(subKey);
  if (relative.empty()) return base;
  if (relative.back() == '\\') relative.pop_back();
  if (relative.empty() || relative.front() == '\\' || relative.find("\\\\") != std::string::npos) {
    return std::nullopt;
  }
  return base + "\\" + relative;
}

REGSAM Granted(REGSAM desired) {
  if (desired & MAXIMUM_ALLOWED) return KEY_ALL_ACCESS;
  return desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

HKEY AddHandle(RegistryState& state, std::string path, REGSAM desired) {
  const ULONG_PTR id = state.nextHandle;
  state.nextHandle += kHandleStep;
  state.handles[id] = OpenKey{std::move(path), Granted(desired)};
  return reinterpret_cast<HKEY>(id);
}

// A narrow text value: bytes that cannot be UTF-16 text, because their size is odd or no
// 16-bit NUL lies at an even offset. The job counter is kept this way, and it must be written
// back in the same form.
bool IsNarrowText(const BYTE* data, DWORD bytes) {
  if (bytes % 2 != 0) return true;
  for (DWORD i = 0; i + 1 < bytes; i += 2) {
    if (data[i] == 0 && data[i + 1] == 0) return false;
  }
  return true;
}

void Report(std::unique_lock<std::mutex>& lock, const RegistryState& state,
            vq::RegistryWrite write) {
  auto observer = state.observer;
  lock.unlock();
  if (observer) observer(write);
}

// Opens `subKey` below `key`, creating it when `create` is set.
LONG OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM desired, bool create, PHKEY result,
                  LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryState& state = State();
  std::unique_lock lock(state.mutex);
  const std::optional<OpenKey> parent = Resolve(state, key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::optional<std::string> path = JoinPath(parent->path, subKey);
  if (!path) return ERROR_INVALID_PARAMETER;
  Registry& registry = vq::CurrentEnvironment().registry;
  if (!KeyExists(registry, parent->path)) return ERROR_KEY_DELETED;
  if (KeyExists(registry, *path)) {
    *result = AddHandle(state, *path, desired);
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  if (!create) return ERROR_FILE_NOT_FOUND;
  if (!(parent->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  registry[*path];  // a created key exists even before it holds a value
  *result = AddHandle(state, *path, desired);
  if (disposition != nullptr) *disposition = REG_CREATED_NEW_KEY;
  Report(lock, state, {vq::RegistryWrite::Kind::CreateKey, *path, {}, {}});
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/,
                     DWORD options, REGSAM desired,
                     const SECURITY_ATTRIBUTES* /*securityAttributes*/, PHKEY result,
                     LPDWORD disposition) {
  if (subKey == nullptr || options != REG_OPTION_NON_VOLATILE) {
    if (result != nullptr) *result = nullptr;
    return ERROR_INVALID_PARAMETER;
  }
  return OpenOrCreate(key, subKey, desired, true, result, disposition);
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  return OpenOrCreate(key, subKey, desired, false, result, nullptr);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataBytes) {
  if (reserved != nullptr || (data != nullptr && dataBytes == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  RegistryState& state = State();
  std::lock_guard lock(state.mutex);
  const std::optional<OpenKey> open = Resolve(state, key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  const Registry& registry = vq::CurrentEnvironment().registry;
  if (!KeyExists(registry, open->path)) return ERROR_KEY_DELETED;
  const auto values = registry.find(open->path);
  if (values == registry.end()) return ERROR_FILE_NOT_FOUND;
  const auto value = values->second.find(Utf8(valueName));
  if (value == values->second.end()) return ERROR_FILE_NOT_FOUND;

  const StoredValue& stored = value->second;
  const auto size = static_cast<DWORD>(stored.data.size());
  if (type != nullptr) *type = stored.type;
  if (data == nullptr) {
    if (dataBytes != nullptr) *dataBytes = size;
    return ERROR_SUCCESS;
  }
  if (*dataBytes < size) {
    *dataBytes = size;
    return ERROR_MORE_DATA;
  }
  if (size != 0) std::memcpy(data, stored.data.data(), size);
  *dataBytes = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD dataBytes) {
  if (data == nullptr && dataBytes != 0) return ERROR_INVALID_PARAMETER;
  RegistryState& state = State();
  std::unique_lock lock(state.mutex);
  const std::optional<OpenKey> open = Resolve(state, key);
  if (!open) return ERROR_INVALID_HANDLE;
  // The predefined keys hold no values of their own: every value lives in a named key.
  if (!(open->access & KEY_SET_VALUE) || IsRoot(open->path)) return ERROR_ACCESS_DENIED;
  Registry& registry = vq::CurrentEnvironment().registry;
  if (!KeyExists(registry, open->path)) return ERROR_KEY_DELETED;

  StoredValue stored;
  stored.type = type;
  if (dataBytes != 0) stored.data.assign(data, data + dataBytes);
  stored.narrowText = type == vq::REG_SZ && IsNarrowText(data, dataBytes);
  std::string name = Utf8(valueName);
  registry[open->path][name] = stored;
  Report(lock, state,
         {vq::RegistryWrite::Kind::SetValue, open->path, std::move(name), std::move(stored)});
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  RegistryState& state = State();
  std::unique_lock lock(state.mutex);
  const std::optional<OpenKey> open = Resolve(state, key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Registry& registry = vq::CurrentEnvironment().registry;
  if (!KeyExists(registry, open->path)) return ERROR_KEY_DELETED;
  const auto values = registry.find(open->path);
  if (values == registry.end()) return ERROR_FILE_NOT_FOUND;
  std::string name = Utf8(valueName);
  if (values->second.erase(name) == 0) return ERROR_FILE_NOT_FOUND;
  Report(lock, state, {vq::RegistryWrite::Kind::DeleteValue, open->path, std::move(name), {}});
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  RegistryState& state = State();
  std::lock_guard lock(state.mutex);
  return state.handles.erase(reinterpret_cast<ULONG_PTR>(key)) != 0 ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_HANDLE;
}

namespace vq {

size_t OpenRegistryKeys() {
  RegistryState& state = State();
  std::lock_guard lock(state.mutex);
  return state.handles.size();
}

void SetRegistryWriteObserver(std::function<void(const RegistryWrite&)> observer) {
  RegistryState& state = State();
  std::lock_guard lock(state.mutex);
  state.observer = std::move(observer);
}

}  // namespace vq
