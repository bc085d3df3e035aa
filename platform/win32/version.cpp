// The version block of a file, in this machine's own layout. Everything VerQueryValueW reads
// is found through the block's own header, and the header's byte count bounds every read, so a
// block that is not one of ours, or one that was damaged, is refused rather than overrun.
//
//   offset  size  field
//        0     4  magic "VQVB"
//        4     4  the block's size in bytes
//        8    52  VS_FIXEDFILEINFO
//       60     2  translation: language (0x0409)
//       62     2  translation: code page (0x04B0)
//       64     2  version text length in UTF-16 units, with its NUL
//       66   2*n  version text, NUL-terminated
#include "win32/version.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "environment.h"
#include "win32/text.h"

namespace {

constexpr DWORD kMagic = 0x42565156;  // "VQVB" in memory order
constexpr size_t kSizeOffset = 4;
constexpr size_t kFixedOffset = 8;
constexpr size_t kTranslationOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr size_t kTextLengthOffset = kTranslationOffset + 4;
constexpr size_t kTextOffset = kTextLengthOffset + 2;
static_assert(kTranslationOffset == 60 && kTextOffset == 66);
// The fixed information must sit on a 4-byte boundary for callers that read it in place.
static_assert(kFixedOffset % alignof(VS_FIXEDFILEINFO) == 0);

constexpr WORD kLanguage = 0x0409;
constexpr WORD kCodePage = 0x04B0;
constexpr std::u16string_view kStringBlock = u"\\StringFileInfo\\040904B0\\";

struct ParsedVersion {
  WORD parts[4] = {0, 0, 0, 0};
  std::u16string text;
};

// Up to four decimal parts separated by points, each at most 65535; missing parts are 0.
std::optional<ParsedVersion> ParseVersion(std::string_view text) {
  ParsedVersion version;
  size_t part = 0;
  size_t digits = 0;
  DWORD value = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (digits == 0 || part == 4) return std::nullopt;
      version.parts[part++] = static_cast<WORD>(value);
      digits = 0;
      value = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<DWORD>(text[i] - '0');
      if (++digits > 5 || value > 0xFFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  version.text = vq::Utf8ToUtf16(text);
  return version;
}

std::optional<ParsedVersion> VersionOf(LPCWSTR fileName) {
  const std::string path = vq::Utf16ToUtf8(std::u16string_view(fileName, WideLength(fileName)));
  const size_t cut = path.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const auto& versions = vq::CurrentEnvironment().driver.versions;
  const auto found = versions.find(name);
  if (found == versions.end()) return std::nullopt;
  return ParseVersion(found->second);
}

size_t BlockSize(const ParsedVersion& version) {
  return kTextOffset + 2 * (version.text.size() + 1);
}

void Put16(BYTE* at, WORD value) { std::memcpy(at, &value, 2); }
void Put32(BYTE* at, DWORD value) { std::memcpy(at, &value, 4); }
WORD Get16(const BYTE* at) {
  WORD value;
  std::memcpy(&value, at, 2);
  return value;
}
DWORD Get32(const BYTE* at) {
  DWORD value;
  std::memcpy(&value, at, 4);
  return value;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A size found and bounded: the version block or nothing.
std::optional<size_t> CheckedBlockSize(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const std::optional<ParsedVersion> version = VersionOf(fileName);
  if (!version) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  return BlockSize(*version);
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  try {
    if (handle != nullptr) *handle = 0;
    const std::optional<size_t> size = CheckedBlockSize(fileName);
    return size ? static_cast<DWORD>(*size) : 0;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD /*handle*/, DWORD bytes, LPVOID data) {
  try {
    if (fileName == nullptr || data == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const std::optional<ParsedVersion> version = VersionOf(fileName);
    if (!version) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    const size_t size = BlockSize(*version);
    if (bytes < size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    auto* block = static_cast<BYTE*>(data);
    std::memset(block, 0, size);
    Put32(block, kMagic);
    Put32(block + kSizeOffset, static_cast<DWORD>(size));
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    fixed.dwFileVersionMS = (DWORD{version->parts[0]} << 16) | version->parts[1];
    fixed.dwFileVersionLS = (DWORD{version->parts[2]} << 16) | version->parts[3];
    fixed.dwProductVersionMS = fixed.dwFileVersionMS;
    fixed.dwProductVersionLS = fixed.dwFileVersionLS;
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileOS = VOS_NT_WINDOWS32;
    fixed.dwFileType = VFT_DLL;
    fixed.dwFileSubtype = VFT2_UNKNOWN;
    std::memcpy(block + kFixedOffset, &fixed, sizeof fixed);
    Put16(block + kTranslationOffset, kLanguage);
    Put16(block + kTranslationOffset + 2, kCodePage);
    Put16(block + kTextLengthOffset, static_cast<WORD>(version->text.size() + 1));
    std::memcpy(block + kTextOffset, version->text.data(), 2 * version->text.size());
    return TRUE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL VerQueryValueW(LPCVOID data, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (data == nullptr || subBlock == nullptr || buffer == nullptr) return FALSE;
  const auto* block = static_cast<const BYTE*>(data);
  if (Get32(block) != kMagic) return FALSE;
  const size_t size = Get32(block + kSizeOffset);
  if (size < kTextOffset) return FALSE;
  const std::u16string_view path(subBlock, WideLength(subBlock, 256));

  const BYTE* value = nullptr;
  UINT units = 0;
  if (path == u"\\") {
    value = block + kFixedOffset;
    units = sizeof(VS_FIXEDFILEINFO);
  } else if (SameIgnoringCase(path, u"\\VarFileInfo\\Translation")) {
    value = block + kTranslationOffset;
    units = 4;
  } else if (path.size() > kStringBlock.size() &&
             SameIgnoringCase(path.substr(0, kStringBlock.size()), kStringBlock)) {
    const std::u16string_view key = path.substr(kStringBlock.size());
    if (!SameIgnoringCase(key, u"FileVersion") && !SameIgnoringCase(key, u"ProductVersion")) {
      return FALSE;
    }
    const size_t textUnits = Get16(block + kTextLengthOffset);
    // The text must lie inside the block and end with its NUL.
    if (textUnits == 0 || kTextOffset + 2 * textUnits > size ||
        Get16(block + kTextOffset + 2 * (textUnits - 1)) != 0) {
      return FALSE;
    }
    value = block + kTextOffset;
    units = static_cast<UINT>(textUnits);
  } else {
    return FALSE;
  }
  *buffer = const_cast<BYTE*>(value);
  if (length != nullptr) *length = units;
  return TRUE;
}
