// Key paths and the typed readers every section of the job file uses.

#include "jobfile/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vq::host::jobfile {

// Turns pieces of a parsed job file into checked C++ values and builds the key path that an error
// message shows. A caller passes a JSON value with its path; the reader checks the kind, range and
// characters, then returns the value or calls Fail with that path. Paths grow through Member and
// Index as the readers go deeper. The readers are const and keep their results in locals, sharing
// the code page and the base directory held by the Reader. File reading stands apart and reports
// an errno instead of a path.
bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!letter(text[0])) return false;
  for (char c : text) {
    if (!letter(c) && !digit(c)) return false;
  }
  return true;
}

// Dumping the text as JSON supplies the quotes and escapes. The replace handler matters because
// the default one throws on invalid UTF-8, which would hide the error being reported.
std::string Quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A key that is not a plain identifier goes in brackets, so that a dot or space inside it cannot
// be taken for a path step: "bands" under "description" gives description.bands, while "a.b" gives
// description["a.b"]. At the root, an identifier stands without a leading dot.
std::string Member(const std::string& path, const std::string& key) {
  if (!IsIdentifier(key)) return path + "[" + Quoted(key) + "]";
  return path.empty() ? key : path + "." + key;
}

std::string Index(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Equal without regard to ASCII letter case, as registry key names compare.
bool SameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string SystemReason(int error) { return std::strerror(error); }

// Reads a whole local file; returns the errno on failure.
int ReadLocalFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Cleared after the open has succeeded, so a file that cannot be opened leaves the caller's
  // buffer as it was. A read that fails later leaves the part read so far.
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int error = errno;
      close(fd);
      return error;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return 0;
}

namespace {

std::string MegabytesOf(size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Why the open file `fd` is not a regular file of at most `limit` bytes, or empty.
std::string FileFault(int fd, size_t limit) {
  struct stat info;
  if (fstat(fd, &info) != 0) return SystemReason(errno);
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return "it is larger than " + MegabytesOf(limit);
  }
  return "";
}

}  // namespace

std::string RegularFileFault(const std::string& path, size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SystemReason(errno);
  const std::string fault = FileFault(fd, limit);
  close(fd);
  return fault;
}

std::string ReadRegularFile(const std::string& path, size_t limit, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SystemReason(errno);
  std::string fault = FileFault(fd, limit);
  bytes.clear();
  char buffer[65536];
  while (fault.empty()) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fault = SystemReason(errno);
    if (n <= 0) break;
    // A file that grows while it is read is held to the limit too.
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      fault = "it is larger than " + MegabytesOf(limit);
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!fault.empty()) bytes.clear();
  return fault;
}

std::string TypeName(const Json& value) {
  if (value.is_number_integer()) return "an integer";
  if (value.is_number_float()) {
    // The parser keeps a whole number past 64 bits as a floating-point one.
    const double v = value.get<double>();
    if (std::isfinite(v) && v == std::floor(v) && (v >= 0x1p64 || v <= -0x1p63)) {
      return "an integer too large for 64 bits";
    }
    return "a fractional number";
  }
  switch (value.type()) {
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::null:
      return "null";
    default:
      return "a value of another kind";
  }
}

void Reader::CheckKeys(const Json& object, const std::string& path,
                       std::initializer_list<std::string_view> known) const {
  ExpectObject(object, path);
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (std::string_view k : known) found = found || k == key;
    if (!found) Fail(Member(path, key), "unknown key");
  }
}

std::int64_t Reader::Integer(const Json& value, const std::string& path, std::int64_t low,
                             std::int64_t high) const {
  const std::string range =
      "must be an integer from " + std::to_string(low) + " to " + std::to_string(high);
  if (!value.is_number_integer()) Fail(path, range + ", not " + TypeName(value));
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // Large unsigned values must be compared before the cast, or a number above the signed maximum
    // would turn negative. The lower bound is compared only when positive: a low of -1 cast to
    // unsigned would become the largest value and refuse everything.
    if (u > static_cast<std::uint64_t>(high) || (low > 0 && u < static_cast<std::uint64_t>(low))) {
      Fail(path, range);
    }
    return static_cast<std::int64_t>(u);
  }
  const auto i = value.get<std::int64_t>();
  if (i < low || i > high) Fail(path, range);
  return i;
}

std::vector<std::string> Reader::Strings(const Json& value, const std::string& path) const {
  ExpectArray(value, path);
  std::vector<std::string> result;
  for (size_t i = 0; i < value.size(); ++i) result.push_back(String(value[i], Index(path, i)));
  return result;
}

std::vector<DWORD> Reader::Dwords(const Json& value, const std::string& path) const {
  ExpectArray(value, path);
  std::vector<DWORD> result;
  for (size_t i = 0; i < value.size(); ++i) result.push_back(Dword(value[i], Index(path, i)));
  return result;
}

// Bytes as written: each character U+0000 to U+00FF is one byte.
std::string Reader::ByteString(const Json& value, const std::string& path) const {
  const std::u16string text = Utf8ToUtf16(String(value, path));
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) {
    if (unit > 0xFF) {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(unit));
      Fail(path, std::string("character U+") + code +
                     " is not a byte (bytes are written as U+0000 to U+00FF)");
    }
    bytes += static_cast<char>(unit);
  }
  return bytes;
}

// 8-bit text in the machine's ANSI code page; a character the code page cannot hold is an
// error rather than a silent '?'.
std::string Reader::Text8(const Json& value, const std::string& path) const {
  return ToCodePage(String(value, path), path);
}

std::string Reader::ToCodePage(const std::string& utf8, const std::string& path) const {
  const std::u16string text = Utf8ToUtf16(utf8);
  std::string bytes = Utf16ToCodePage(codePage_, text);
  // The round trip finds the loss: a character replaced during conversion decodes to something
  // else, whereas a '?' that was really written comes back equal and passes.
  if (CodePageToUtf16(codePage_, bytes) != text) {
    Fail(path, "holds a character that code page " + std::to_string(codePage_) + " cannot hold");
  }
  return bytes;
}

Bytes Reader::Hex(const Json& value, const std::string& path) const {
  return HexText(String(value, path), path);
}

Bytes Reader::HexText(std::string_view text, const std::string& path) const {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    // Blanks are skipped even between the two digits of a byte, since the pending high digit is
    // kept: "1B 45" and "1 B4 5" both give 0x1B, 0x45.
    if (IsBlank(c)) continue;
    const int digit = HexDigit(c);
    if (digit < 0) Fail(path, std::string("bad hex digit '") + c + "'");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) Fail(path, "odd number of hex digits");
  return bytes;
}

// A decimal number written as an object key.
std::int64_t Reader::DecimalKey(const std::string& key, const std::string& path,
                                std::int64_t high) const {
  const std::string range = "must be a decimal number from 0 to " + std::to_string(high);
  // At most 18 digits keeps the sum below 10^18, so it cannot overflow 64 bits before the
  // comparison with the upper bound. Leading zeros count towards the 18.
  if (key.empty() || key.size() > 18) Fail(path, range);
  std::int64_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') Fail(path, range);
    n = n * 10 + (c - '0');
  }
  if (n > high) Fail(path, range);
  return n;
}

std::string Reader::LocalPath(const std::string& relative, const std::string& keyPath) const {
  if (relative.find('\0') != std::string::npos) {
    Fail(keyPath, "a file name may not hold a NUL character");
  }
  std::filesystem::path path(relative);
  if (path.is_relative()) path = std::filesystem::path(base_.empty() ? "." : base_) / path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  return absolute.lexically_normal().string();
}

std::string Reader::NamedFile(const std::string& relative, const std::string& path) const {
  const std::string file = LocalPath(relative, path);
  std::string bytes;
  if (const std::string fault = ReadRegularFile(file, kMaxNamedFileBytes, bytes); !fault.empty()) {
    Fail(path, "cannot read " + relative + ": " + fault);
  }
  return bytes;
}

// Which one of `kinds` the value object names; the others may not appear (`extra` may).
std::string Reader::OneOf(const Json& value, const std::string& path,
                          std::initializer_list<std::string_view> kinds,
                          std::initializer_list<std::string_view> extra) const {
  ExpectObject(value, path);
  std::string found;
  for (const auto& [key, item] : value.items()) {
    bool isKind = false, isExtra = false;
    for (std::string_view k : kinds) isKind = isKind || k == key;
    for (std::string_view k : extra) isExtra = isExtra || k == key;
    if (!isKind && !isExtra) Fail(Member(path, key), "unknown key");
    if (!isKind) continue;
    // The second kind met ends the read, so the order of keys decides which is named first but not
    // whether it is an error. Keys from `extra` do not count as a choice.
    if (!found.empty()) Fail(path, "gives both " + found + " and " + key + "; give one");
    found = key;
  }
  if (found.empty()) {
    std::string names;
    for (std::string_view k : kinds) names += (names.empty() ? "" : ", ") + std::string(k);
    Fail(path, "must give one of " + names);
  }
  return found;
}

}  // namespace vq::host::jobfile
