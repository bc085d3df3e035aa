#include "win32/files.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "environment.h"
#include "win32/text.h"

namespace {

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

char16_t FoldUnit(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Platform paths compare without regard to ASCII case, and either slash separates.
bool SamePathUnit(char16_t a, char16_t b) {
  return (IsSeparator(a) && IsSeparator(b)) || FoldUnit(a) == FoldUnit(b);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Well-formed UTF-16 without NULs: anything else cannot name a file and must not be mended into
// one by the conversion (a lone surrogate would become U+FFFD).
bool IsPlainText(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\0') return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The file name that `path` gives inside `directory`, or nothing when the path names anything
// but a file directly in it.
std::optional<std::u16string_view> NameInDirectory(std::u16string_view path,
                                                   std::u16string_view directory) {
  // The directory may be written with its closing backslash.
  while (!directory.empty() && IsSeparator(directory.back())) directory.remove_suffix(1);
  if (directory.empty() || path.size() < directory.size() + 2) return std::nullopt;
  for (size_t i = 0; i < directory.size(); ++i) {
    if (!SamePathUnit(path[i], directory[i])) return std::nullopt;
  }
  if (!IsSeparator(path[directory.size()])) return std::nullopt;
  const std::u16string_view name = path.substr(directory.size() + 1);
  // A name with a separator reaches below or above the directory; "." and ".." name a
  // directory; a colon names a drive or a stream.
  for (char16_t unit : name) {
    if (IsSeparator(unit) || unit == u':') return std::nullopt;
  }
  if (name == u"." || name == u"..") return std::nullopt;
  return name;
}

std::optional<std::string> FindLocalFile(std::u16string_view platformPath) {
  const vq::DriverSettings& driver = vq::CurrentEnvironment().driver;
  if (!driver.filesFolder || !IsPlainText(platformPath)) return std::nullopt;
  const std::optional<std::u16string_view> name =
      NameInDirectory(platformPath, vq::Utf8ToUtf16(driver.directory));
  if (!name) return std::nullopt;
  const std::string wanted = vq::Utf16ToUtf8(*name);

  // The folder is listed rather than opened by name: its files match whatever their case, and
  // when several differ only in case, the one spelt exactly as asked wins, else the first in
  // name order, so that the answer does not depend on the order of the listing.
  std::error_code error;
  std::filesystem::directory_iterator entry(*driver.filesFolder, error);
  if (error) return std::nullopt;
  std::optional<std::filesystem::path> found;
  for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error) return std::nullopt;
    std::error_code kindError;
    if (!entry->is_regular_file(kindError) || kindError) continue;
    const std::filesystem::path& candidate = entry->path();
    const std::string fileName = candidate.filename().string();
    if (!SameNameIgnoringCase(fileName, wanted)) continue;
    if (fileName == wanted) return candidate.string();
    if (!found || candidate.filename() < found->filename()) found = candidate;
  }
  if (error || !found) return std::nullopt;
  return found->string();
}

}  // namespace

namespace vq {

std::optional<std::string> LocalFileForPlatformPath(std::u16string_view platformPath) {
  try {
    return FindLocalFile(platformPath);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;
  }
}

}  // namespace vq
