/*
 * Finds a module's path, built from the process name for a null handle and taken from the module
 * table otherwise, and copies it into the caller's buffer, cut if need be.
 */
#include "win32/module.h"

#include <new>
#include <string>

#include "environment.h"
#include "win32/modules.h"
#include "win32/text.h"

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD units) {
  if (fileName == nullptr && units != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path;
  try {
    path = module == nullptr ? vq::Utf8ToUtf16(std::string(vq::kProcessFolder) +
                                               vq::CurrentEnvironment().system.processName)
                             : vq::LoadedModulePath(module);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Only the executable and the modules loaded from the driver directory have a path.
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // Strictly less, to keep room for the NUL: a 10-unit path needs a buffer of 11.
  if (path.size() < units) {
    path.copy(fileName, path.size());
    fileName[path.size()] = u'\0';
    return static_cast<DWORD>(path.size());
  }
  // With units 0 the buffer may be null and units - 1 would wrap.
  if (units != 0) {
    path.copy(fileName, units - 1);
    fileName[units - 1] = u'\0';
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return units;
}
