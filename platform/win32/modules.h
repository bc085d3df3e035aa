// Loadable modules of the simulated machine and their resources. A module is a file of the
// driver directory (the driver file and its dependent files); it is found by its full platform
// path or by its bare file name, without regard to case. Only the string library carries
// resources (string tables made from Environment::driver.strings), and a module exports only
// what the host gave it with vq::SetModuleExport.
#pragma once

#include <string>

#include "win32/errors.h"
#include "win32/types.h"

using FARPROC = LONG_PTR (*)();

// Loading flags. Every module of the machine is a data file, so all flags load the same way.
inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;

// Resource identifiers: a number below 0x10000 travels in the pointer itself.
inline LPWSTR MAKEINTRESOURCEW(ULONG_PTR id) {
  return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCWSTR id) { return (reinterpret_cast<ULONG_PTR>(id) >> 16) == 0; }
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_VERSION MAKEINTRESOURCEW(16)

// Language identifiers: the primary language in the low 10 bits, the sublanguage above.
constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
  return static_cast<LANGID>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary));
}
constexpr WORD PRIMARYLANGID(LANGID language) { return static_cast<WORD>(language & 0x3FF); }
constexpr WORD SUBLANGID(LANGID language) { return static_cast<WORD>(language >> 10); }

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ARABIC = 0x01;
inline constexpr WORD LANG_CATALAN = 0x03;
inline constexpr WORD LANG_CHINESE = 0x04;
inline constexpr WORD LANG_CZECH = 0x05;
inline constexpr WORD LANG_DANISH = 0x06;
inline constexpr WORD LANG_GERMAN = 0x07;
inline constexpr WORD LANG_GREEK = 0x08;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_SPANISH = 0x0A;
inline constexpr WORD LANG_FINNISH = 0x0B;
inline constexpr WORD LANG_FRENCH = 0x0C;
inline constexpr WORD LANG_HEBREW = 0x0D;
inline constexpr WORD LANG_HUNGARIAN = 0x0E;
inline constexpr WORD LANG_ITALIAN = 0x10;
inline constexpr WORD LANG_JAPANESE = 0x11;
inline constexpr WORD LANG_KOREAN = 0x12;
inline constexpr WORD LANG_DUTCH = 0x13;
inline constexpr WORD LANG_NORWEGIAN = 0x14;
inline constexpr WORD LANG_POLISH = 0x15;
inline constexpr WORD LANG_PORTUGUESE = 0x16;
inline constexpr WORD LANG_RUSSIAN = 0x19;
inline constexpr WORD LANG_SLOVAK = 0x1B;
inline constexpr WORD LANG_SWEDISH = 0x1D;
inline constexpr WORD LANG_THAI = 0x1E;
inline constexpr WORD LANG_TURKISH = 0x1F;
inline constexpr WORD LANG_SWAHILI = 0x41;

inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;
inline constexpr WORD SUBLANG_ENGLISH_UK = 0x02;
inline constexpr WORD SUBLANG_CHINESE_TRADITIONAL = 0x01;
inline constexpr WORD SUBLANG_CHINESE_SIMPLIFIED = 0x02;
inline constexpr WORD SUBLANG_GERMAN = 0x01;
inline constexpr WORD SUBLANG_FRENCH = 0x01;
inline constexpr WORD SUBLANG_PORTUGUESE_BRAZILIAN = 0x01;
inline constexpr WORD SUBLANG_PORTUGUESE = 0x02;

// Loads a module of the machine, or takes one more reference on it when it is loaded already.
// Null with ERROR_MOD_NOT_FOUND for a file the machine does not have, ERROR_INVALID_PARAMETER
// for a null name.
VQ_EXPORT HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
VQ_EXPORT HMODULE LoadLibraryW(LPCWSTR fileName);
// Drops one reference; the handle dies with the last. An unknown handle fails with
// ERROR_INVALID_HANDLE.
VQ_EXPORT BOOL FreeLibrary(HMODULE module);
// An export by name (or by ordinal below 0x10000, which no module has); null with
// ERROR_PROC_NOT_FOUND when the module lacks it.
VQ_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Finds a resource. A module without resources fails with ERROR_RESOURCE_DATA_NOT_FOUND; other
// failures say what was missing: ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND (the name exists in other
// languages only). Types and names are numbers (MAKEINTRESOURCEW) or "#number" text.
// FindResourceW takes the user's UI language, else US English, else the name's first language.
VQ_EXPORT HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
VQ_EXPORT HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's data, valid while the module stays loaded.
VQ_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC resource);
VQ_EXPORT LPVOID LockResource(HGLOBAL data);
VQ_EXPORT DWORD SizeofResource(HMODULE module, HRSRC resource);
VQ_EXPORT BOOL FreeResource(HGLOBAL data);

// A callback stopped an enumeration.
inline constexpr DWORD ERROR_RESOURCE_ENUM_USER_STOP = 15106;

// Enumeration calls the callback for each type, name or language in ascending order while it
// answers TRUE. A callback that stops the walk makes the call fail with
// ERROR_RESOURCE_ENUM_USER_STOP; a module without resources fails with
// ERROR_RESOURCE_DATA_NOT_FOUND, a missing type or name with ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND. The callbacks run without the platform's lock held.
using ENUMRESTYPEPROCW = BOOL (*)(HMODULE module, LPWSTR type, LONG_PTR param);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                  LONG_PTR param);
VQ_EXPORT BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW callback, LONG_PTR param);
VQ_EXPORT BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback,
                                  LONG_PTR param);
VQ_EXPORT BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name,
                                      ENUMRESLANGPROCW callback, LONG_PTR param);

namespace vq {
// Gives the module file `fileName` (a bare file name, case ignored) the export `exportName`;
// a null function takes it away. Exports outlive machine replacements: they belong to the
// host's process, not to the machine's settings.
VQ_EXPORT void SetModuleExport(std::string fileName, std::string exportName, FARPROC function);
// The full platform path of a module handle loaded by LoadLibraryExW; empty for any other.
VQ_EXPORT std::u16string LoadedModulePath(HMODULE module);
}  // namespace vq
