// The registry of the simulated machine. Keys live in Environment::registry under their full
// path ("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\tolvek"); names compare without regard to
// letter case. The functions answer the platform's LONG error codes and leave the last error
// alone, as the platform's registry does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "environment.h"
#include "win32/errors.h"
#include "win32/types.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;

// The predefined keys. The platform defines them as 32-bit values widened with their sign, so
// they keep the same bit pattern whatever the pointer width.
inline const HKEY HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u)));
inline const HKEY HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002u)));

// Access rights of a key handle.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
inline constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
inline constexpr REGSAM STANDARD_RIGHTS_ALL = 0x001F0000;
inline constexpr REGSAM SYNCHRONIZE = 0x00100000;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
inline constexpr REGSAM KEY_READ =
    (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE;
inline constexpr REGSAM KEY_WRITE =
    (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ & ~SYNCHRONIZE;
inline constexpr REGSAM KEY_ALL_ACCESS =
    (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
     KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
    ~SYNCHRONIZE;
static_assert(KEY_READ == 0x20019 && KEY_WRITE == 0x20006 && KEY_ALL_ACCESS == 0xF003F);

// Options of RegCreateKeyExW. The simulated registry keeps non-volatile keys only.
inline constexpr DWORD REG_OPTION_RESERVED = 0x0;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x1;

// Dispositions of RegCreateKeyExW.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the key, creating it when it is missing. `subKey` is relative to `key`; one trailing
// backslash is ignored and an empty sub-key opens `key` itself. Creating a key needs
// KEY_CREATE_SUB_KEY on `key`.
VQ_EXPORT LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                               DWORD options, REGSAM desired,
                               const SECURITY_ATTRIBUTES* securityAttributes, PHKEY result,
                               LPDWORD disposition);
// Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist. A null or empty sub-key
// opens `key` itself.
VQ_EXPORT LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Reads a value (a null or empty name is the key's default value). With no data buffer, stores
// the size in *dataBytes; with a buffer smaller than the value, stores the size needed and
// answers ERROR_MORE_DATA. Needs KEY_QUERY_VALUE.
VQ_EXPORT LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataBytes);
// Writes a value as given. Needs KEY_SET_VALUE.
VQ_EXPORT LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD dataBytes);
// Removes a value: ERROR_FILE_NOT_FOUND when there is none. Needs KEY_SET_VALUE.
VQ_EXPORT LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Closes a handle; the predefined keys may be closed and stay usable.
VQ_EXPORT LONG RegCloseKey(HKEY key);

namespace vq {

// Key handles not yet closed, for leak checks.
VQ_EXPORT size_t OpenRegistryKeys();

// A change made through the registry functions, for the host's trace.
struct RegistryWrite {
  enum class Kind { CreateKey, SetValue, DeleteValue };
  Kind kind = Kind::SetValue;
  std::string key;        // the full path
  std::string valueName;  // SetValue and DeleteValue; empty for the default value
  StoredValue value;      // SetValue: the value as stored
};
// Called after each change, outside the registry's lock (so it may read the registry); an empty
// function stops the reports.
VQ_EXPORT void SetRegistryWriteObserver(std::function<void(const RegistryWrite&)> observer);

}  // namespace vq
