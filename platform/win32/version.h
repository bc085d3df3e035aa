// Version resources of the files of the driver directory (Environment::driver.versions).
#pragma once

#include "win32/errors.h"
#include "win32/types.h"

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr DWORD VFT_DLL = 0x00000002;
inline constexpr DWORD VFT2_UNKNOWN = 0x00000000;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size of the file's version block, 0 when it has none (ERROR_RESOURCE_TYPE_NOT_FOUND for
// a file without a version resource, ERROR_FILE_NOT_FOUND for a null name). *handle, when
// given, is set to 0.
VQ_EXPORT DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
// Copies the version block into `data`. A buffer smaller than the block fails with
// ERROR_INSUFFICIENT_BUFFER and holds nothing: a cut block would be reported as read while
// its values were lost.
VQ_EXPORT BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD bytes, LPVOID data);
// "\\" answers the VS_FIXEDFILEINFO; "\\StringFileInfo\\040904B0\\FileVersion" (and
// "ProductVersion") the version text with its NUL, the length in units with the NUL;
// "\\VarFileInfo\\Translation" the language and code page pair. The pointer points into the
// block. FALSE for anything else or a block that is not one.
VQ_EXPORT BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
