#include "jobfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "atomicfile.h"
#include "trace.h"
#include "win32/text.h"

namespace vq::host {

namespace {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// Defaults of the printer description and the public devmode, as data.

struct FeatureDefault {
  const char* keyword;
  const char* option;
};

// A colour VQ printer in vector mode.
constexpr FeatureDefault kDefaultFeatures[] = {
    {"GraphicsMode", "VQGL2MODE"},
    {"VQColorMode", "COLOR_MODE"},
    {"VQPDLType", "PDL_PCL5"},
    {"VQPrinterCode", "VQRN620"},
    {"VQMaxResolution", "PDM_600DPI"},
    {"VQPJLEncoding", "UTF8"},
    {"VQJobAccounting", "VQJOBACCT_JOBACNT_TIMESTAMP"},
    {"TextAsBlack", "FALSE"},
    {"DuplexUnit", "INSTALLED"},
    {"JobRetention", "INSTALLED"},
    {"ManualDuplex", "INSTALLED"},
};

// One item of a default command sequence: literal bytes, or a callback when `literal` is null.
struct CommandDefault {
  const char* literal;
  DWORD callback;
};

constexpr const char kUniversalExit[] = "\x1b%-12345X";
// clang-format off
constexpr const char kPrinterReset[] = "\x1b" "E";
// clang-format on

// A PCL 5 job frame: universal exit, the plug-in's PJL header, the language switch, a reset,
// the plug-in's job set-up; at the end a reset and universal exit.
constexpr CommandDefault kDefaultJobStart[] = {
    {kUniversalExit, 0},
    {nullptr, 1},
    {nullptr, 5},
    {nullptr, 4},
    {nullptr, 3},
    {nullptr, 10},
    {nullptr, 8},
    {nullptr, 13},
    {nullptr, 14},
    {nullptr, 16},
    {"@PJL ENTER LANGUAGE=PCL\r\n", 0},
    {kPrinterReset, 0},
    {nullptr, 2},
    {nullptr, 9},
    {nullptr, 20},
    {nullptr, 11},
};
constexpr CommandDefault kDefaultJobEnd[] = {
    {kPrinterReset, 0},
    {kUniversalExit, 0},
};

template <size_t N>
std::vector<CommandItem> CommandsOf(const CommandDefault (&items)[N]) {
  std::vector<CommandItem> result;
  for (const auto& item : items) {
    CommandItem command;
    if (item.literal != nullptr) {
      command.kind = CommandItem::Kind::Literal;
      command.bytes = item.literal;
    } else {
      command.kind = CommandItem::Kind::Callback;
      command.callback = item.callback;
    }
    result.push_back(std::move(command));
  }
  return result;
}

constexpr DWORD kDefaultDevmodeFields =
    DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
    DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION |
    DM_COLLATE | DM_FORMNAME | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;

// The public devmode fields a job file may set, each with the bit that says it is set.
struct PublicField {
  const char* key;
  SHORT DEVMODEW::*shortField;
  DWORD DEVMODEW::*dwordField;
  DWORD flag;
};

constexpr PublicField kPublicFields[] = {
    {"dmOrientation", &DEVMODEW::dmOrientation, nullptr, DM_ORIENTATION},
    {"dmPaperSize", &DEVMODEW::dmPaperSize, nullptr, DM_PAPERSIZE},
    {"dmPaperLength", &DEVMODEW::dmPaperLength, nullptr, DM_PAPERLENGTH},
    {"dmPaperWidth", &DEVMODEW::dmPaperWidth, nullptr, DM_PAPERWIDTH},
    {"dmCopies", &DEVMODEW::dmCopies, nullptr, DM_COPIES},
    {"dmDefaultSource", &DEVMODEW::dmDefaultSource, nullptr, DM_DEFAULTSOURCE},
    {"dmPrintQuality", &DEVMODEW::dmPrintQuality, nullptr, DM_PRINTQUALITY},
    {"dmColor", &DEVMODEW::dmColor, nullptr, DM_COLOR},
    {"dmDuplex", &DEVMODEW::dmDuplex, nullptr, DM_DUPLEX},
    {"dmYResolution", &DEVMODEW::dmYResolution, nullptr, DM_YRESOLUTION},
    {"dmTTOption", &DEVMODEW::dmTTOption, nullptr, DM_TTOPTION},
    {"dmCollate", &DEVMODEW::dmCollate, nullptr, DM_COLLATE},
    {"dmICMMethod", nullptr, &DEVMODEW::dmICMMethod, DM_ICMMETHOD},
    {"dmICMIntent", nullptr, &DEVMODEW::dmICMIntent, DM_ICMINTENT},
    {"dmMediaType", nullptr, &DEVMODEW::dmMediaType, DM_MEDIATYPE},
    {"dmDitherType", nullptr, &DEVMODEW::dmDitherType, DM_DITHERTYPE},
};
constexpr const char kFormNameKey[] = "dmFormName";

// Copies UTF-8 text into a fixed WCHAR field, leaving room for the NUL; a surrogate pair is
// never split. Returns false when the text had to be cut.
template <size_t N>
bool CopyToField(WCHAR (&field)[N], const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  size_t units = std::min(text.size(), N - 1);
  if (units < text.size() && units > 0 && text[units - 1] >= 0xD800 && text[units - 1] < 0xDC00) {
    --units;
  }
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(text.begin(), units, field);
  return units == text.size();
}

// Limits of outside input the host allocates for.
constexpr std::int64_t kMaxOutputSize = 64 << 20;
constexpr std::int64_t kMaxNarrowValueSize = 1 << 20;
constexpr size_t kPrivateRecordSize = 5984;
constexpr std::int64_t kDwordMax = std::numeric_limits<DWORD>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<LONG>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<LONG>::max();

// ---------------------------------------------------------------------------------------------
// Key paths: "pages[1].calls[0].escape"; a key that is not an identifier is written as a JSON
// string in brackets (`registry["HKEY_CURRENT_USER\\Software"]`).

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

std::string Quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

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
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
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

std::string TypeName(const Json& value) {
  if (value.is_number_integer()) return "an integer";
  if (value.is_number_float()) return "a fractional number";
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

// ---------------------------------------------------------------------------------------------

class Reader {
 public:
  Reader(std::string sourceName, std::string baseDirectory)
      : source_(std::move(sourceName)), base_(std::move(baseDirectory)) {}

  JobSpec Read(const Json& document) {
    if (!document.is_object()) Fail("", "the job must be a JSON object, not " + TypeName(document));
    CheckKeys(document, "",
              {"format", "printer", "driver", "description", "devmode", "system", "registry", "job",
               "pages"});
    JobSpec job;
    job.sourceName = source_;
    job.baseDirectory = base_;
    job.description = DefaultPrinterDescription();
    Environment& env = job.environment;

    if (const Json* format = Find(document, "format")) {
      if (!format->is_number_integer() || *format != 1) {
        Fail("format", "unsupported format " + format->dump() + "; this version reads format 1");
      }
    }
    // The code page decides how 8-bit text elsewhere is converted, so the system comes first.
    if (const Json* v = Find(document, "system")) ReadSystem(*v, "system", env.system);
    if (const Json* v = Find(document, "printer")) ReadPrinter(*v, "printer", env.printer);
    if (const Json* v = Find(document, "driver")) ReadDriver(*v, "driver", env.driver);
    if (const Json* v = Find(document, "description")) {
      ReadDescription(*v, "description", job.description);
    }
    job.devmode.publicDevmode = DefaultPublicDevmode(env.printer.name);
    if (const Json* v = Find(document, "devmode")) ReadDevmode(*v, "devmode", job.devmode);
    if (const Json* v = Find(document, "registry")) ReadRegistry(*v, "registry", env.registry);
    if (const Json* v = Find(document, "job")) ReadJobRecord(*v, "job", env.job);
    if (const Json* v = Find(document, "pages")) ReadPages(*v, "pages", job.pages);
    if (job.pages.empty()) job.pages.emplace_back();
    return job;
  }

  // --- values ---------------------------------------------------------------------------------

  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw JobFileError(source_, path, what);
  }

  static const Json* Find(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }

  void ExpectObject(const Json& value, const std::string& path) const {
    if (!value.is_object()) Fail(path, "must be an object, not " + TypeName(value));
  }

  void ExpectArray(const Json& value, const std::string& path) const {
    if (!value.is_array()) Fail(path, "must be an array, not " + TypeName(value));
  }

  void CheckKeys(const Json& object, const std::string& path,
                 std::initializer_list<std::string_view> known) const {
    ExpectObject(object, path);
    for (const auto& [key, value] : object.items()) {
      bool found = false;
      for (std::string_view k : known) found = found || k == key;
      if (!found) Fail(Member(path, key), "unknown key");
    }
  }

  std::int64_t Integer(const Json& value, const std::string& path, std::int64_t low,
                       std::int64_t high) const {
    const std::string range =
        "must be an integer from " + std::to_string(low) + " to " + std::to_string(high);
    if (!value.is_number_integer()) Fail(path, range + ", not " + TypeName(value));
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(high) ||
          (low > 0 && u < static_cast<std::uint64_t>(low))) {
        Fail(path, range);
      }
      return static_cast<std::int64_t>(u);
    }
    const auto i = value.get<std::int64_t>();
    if (i < low || i > high) Fail(path, range);
    return i;
  }

  DWORD Dword(const Json& value, const std::string& path) const {
    return static_cast<DWORD>(Integer(value, path, 0, kDwordMax));
  }

  LONG Long(const Json& value, const std::string& path) const {
    return static_cast<LONG>(Integer(value, path, kLongMin, kLongMax));
  }

  std::string String(const Json& value, const std::string& path) const {
    if (!value.is_string()) Fail(path, "must be a string, not " + TypeName(value));
    return value.get<std::string>();
  }

  bool Bool(const Json& value, const std::string& path) const {
    if (!value.is_boolean()) Fail(path, "must be true or false, not " + TypeName(value));
    return value.get<bool>();
  }

  std::vector<std::string> Strings(const Json& value, const std::string& path) const {
    ExpectArray(value, path);
    std::vector<std::string> result;
    for (size_t i = 0; i < value.size(); ++i) result.push_back(String(value[i], Index(path, i)));
    return result;
  }

  std::vector<DWORD> Dwords(const Json& value, const std::string& path) const {
    ExpectArray(value, path);
    std::vector<DWORD> result;
    for (size_t i = 0; i < value.size(); ++i) result.push_back(Dword(value[i], Index(path, i)));
    return result;
  }

  // Bytes as written: each character U+0000 to U+00FF is one byte.
  std::string ByteString(const Json& value, const std::string& path) const {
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
  std::string Text8(const Json& value, const std::string& path) const {
    return ToCodePage(String(value, path), path);
  }

  std::string ToCodePage(const std::string& utf8, const std::string& path) const {
    const std::u16string text = Utf8ToUtf16(utf8);
    std::string bytes = Utf16ToCodePage(codePage_, text);
    if (CodePageToUtf16(codePage_, bytes) != text) {
      Fail(path, "holds a character that code page " + std::to_string(codePage_) + " cannot hold");
    }
    return bytes;
  }

  Bytes Hex(const Json& value, const std::string& path) const {
    return HexText(String(value, path), path);
  }

  Bytes HexText(std::string_view text, const std::string& path) const {
    Bytes bytes;
    int high = -1;
    for (char c : text) {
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
  std::int64_t DecimalKey(const std::string& key, const std::string& path,
                          std::int64_t high) const {
    const std::string range = "must be a decimal number from 0 to " + std::to_string(high);
    if (key.empty() || key.size() > 18) Fail(path, range);
    std::int64_t n = 0;
    for (char c : key) {
      if (c < '0' || c > '9') Fail(path, range);
      n = n * 10 + (c - '0');
    }
    if (n > high) Fail(path, range);
    return n;
  }

  std::string LocalPath(const std::string& relative) const {
    std::filesystem::path path(relative);
    if (path.is_relative()) path = std::filesystem::path(base_.empty() ? "." : base_) / path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal().string();
  }

  // --- stored values --------------------------------------------------------------------------

  // Which one of `kinds` the value object names; the others may not appear (`extra` may).
  std::string OneOf(const Json& value, const std::string& path,
                    std::initializer_list<std::string_view> kinds,
                    std::initializer_list<std::string_view> extra = {}) const {
    ExpectObject(value, path);
    std::string found;
    for (const auto& [key, item] : value.items()) {
      bool isKind = false, isExtra = false;
      for (std::string_view k : kinds) isKind = isKind || k == key;
      for (std::string_view k : extra) isExtra = isExtra || k == key;
      if (!isKind && !isExtra) Fail(Member(path, key), "unknown key");
      if (!isKind) continue;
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

  static void PutUtf16(Bytes& data, const std::string& utf8) {
    for (char16_t unit : Utf8ToUtf16(utf8)) {
      data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
  }

  static void PutDword(Bytes& data, DWORD v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  StoredValue PrinterValue(const Json& value, const std::string& path) const {
    const std::string kind = OneOf(value, path, {"dword", "dwords", "text", "binary"});
    const std::string itemPath = Member(path, kind);
    const Json& item = value.at(kind);
    StoredValue stored;
    if (kind == "dword") {
      stored.type = REG_DWORD;
      PutDword(stored.data, Dword(item, itemPath));
    } else if (kind == "dwords") {
      stored.type = REG_BINARY;
      for (DWORD v : Dwords(item, itemPath)) PutDword(stored.data, v);
    } else if (kind == "text") {
      stored.type = REG_SZ;
      PutUtf16(stored.data, String(item, itemPath));
    } else {
      stored.type = REG_BINARY;
      stored.data = Hex(item, itemPath);
    }
    return stored;
  }

  StoredValue RegistryValue(const Json& value, const std::string& path) const {
    const std::string kind = OneOf(value, path, {"sz", "sz8", "dword", "binary"}, {"size"});
    const std::string itemPath = Member(path, kind);
    const Json& item = value.at(kind);
    if (kind != "sz8" && value.contains("size")) Fail(Member(path, "size"), "belongs to sz8 only");
    StoredValue stored;
    if (kind == "sz") {
      stored.type = REG_SZ;
      PutUtf16(stored.data, String(item, itemPath));
    } else if (kind == "sz8") {
      const std::string text = Text8(item, itemPath);
      const Json* size = Find(value, "size");
      if (size == nullptr) Fail(Member(path, "size"), "is required with sz8");
      const auto bytes =
          static_cast<size_t>(Integer(*size, Member(path, "size"), 0, kMaxNarrowValueSize));
      if (text.size() > bytes) {
        Fail(itemPath, "is " + std::to_string(text.size()) + " bytes, longer than its size " +
                           std::to_string(bytes));
      }
      stored.type = REG_SZ;
      stored.narrowText = true;
      stored.data.assign(text.begin(), text.end());
      stored.data.resize(bytes, 0);
    } else if (kind == "dword") {
      stored.type = REG_DWORD;
      PutDword(stored.data, Dword(item, itemPath));
    } else {
      stored.type = REG_BINARY;
      stored.data = Hex(item, itemPath);
    }
    return stored;
  }

  void ReadValueMap(const Json& value, const std::string& path, ValueMap& values,
                    bool registry) const {
    ExpectObject(value, path);
    for (const auto& [name, item] : value.items()) {
      const std::string itemPath = Member(path, name);
      values[name] = registry ? RegistryValue(item, itemPath) : PrinterValue(item, itemPath);
    }
  }

  // --- sections -------------------------------------------------------------------------------

  void ReadSystem(const Json& section, const std::string& path, SystemSettings& system) {
    CheckKeys(section, path,
              {"userName", "uiLanguage", "langId", "country", "shortDate", "utcOffsetMinutes",
               "osVersion", "ansiCodePage", "processName", "tempPath", "uuids"});
    for (const auto& [key, value] : section.items()) {
      const std::string p = Member(path, key);
      if (key == "userName") system.userName = String(value, p);
      if (key == "uiLanguage") system.uiLanguage = static_cast<LANGID>(Integer(value, p, 0, 65535));
      if (key == "langId") system.langId = static_cast<LANGID>(Integer(value, p, 0, 65535));
      if (key == "country") system.country = static_cast<int>(Integer(value, p, 0, 65535));
      if (key == "shortDate") system.shortDate = String(value, p);
      if (key == "utcOffsetMinutes") {
        system.utcOffsetMinutes = static_cast<int>(Integer(value, p, -1440, 1440));
      }
      if (key == "osVersion") ReadOsVersion(value, p, system.osVersion);
      if (key == "ansiCodePage") {
        const auto page = Integer(value, p, 0, 65535);
        if (page != 1252 && page != 65001) Fail(p, "must be 1252 or 65001");
        system.ansiCodePage = static_cast<UINT>(page);
      }
      if (key == "processName") system.processName = String(value, p);
      if (key == "tempPath") system.tempPath = String(value, p);
      if (key == "uuids") {
        ExpectArray(value, p);
        system.uuids.clear();
        for (size_t i = 0; i < value.size(); ++i) {
          system.uuids.push_back(Uuid(value[i], Index(p, i)));
        }
      }
    }
    codePage_ = system.ansiCodePage;
  }

  void ReadOsVersion(const Json& value, const std::string& path, OsVersion& version) const {
    CheckKeys(value, path, {"major", "minor", "build", "productType"});
    for (const auto& [key, item] : value.items()) {
      const std::string p = Member(path, key);
      if (key == "major") version.major = Dword(item, p);
      if (key == "minor") version.minor = Dword(item, p);
      if (key == "build") version.build = Dword(item, p);
      if (key == "productType") version.productType = static_cast<BYTE>(Integer(item, p, 1, 3));
    }
  }

  // 8-4-4-4-12 hex digits, braces optional; kept without the braces.
  std::string Uuid(const Json& value, const std::string& path) const {
    std::string text = String(value, path);
    std::string_view body = text;
    if (body.size() == 38 && body.front() == '{' && body.back() == '}') {
      body = body.substr(1, 36);
    }
    bool ok = body.size() == 36;
    for (size_t i = 0; ok && i < body.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      ok = dash ? body[i] == '-' : HexDigit(body[i]) >= 0;
    }
    if (!ok) Fail(path, "must be a UUID (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)");
    return std::string(body);
  }

  void ReadPrinter(const Json& section, const std::string& path, PrinterSettings& printer) const {
    CheckKeys(section, path,
              {"name", "server", "port", "printProcessor", "attributes", "datatypes", "data",
               "dataEx", "forms", "papers", "mediaTypes"});
    for (const auto& [key, value] : section.items()) {
      const std::string p = Member(path, key);
      if (key == "name") printer.name = String(value, p);
      if (key == "server") {
        if (value.is_null()) {
          printer.server.reset();
        } else {
          printer.server = String(value, p);
        }
      }
      if (key == "port") printer.port = String(value, p);
      if (key == "printProcessor") printer.printProcessor = String(value, p);
      if (key == "attributes") printer.attributes = Dword(value, p);
      if (key == "datatypes") printer.datatypes = Strings(value, p);
      if (key == "data") ReadValueMap(value, p, printer.data, false);
      if (key == "dataEx") {
        ExpectObject(value, p);
        for (const auto& [dataKey, values] : value.items()) {
          ReadValueMap(values, Member(p, dataKey), printer.dataEx[dataKey], false);
        }
      }
      if (key == "forms") {
        ExpectArray(value, p);
        printer.forms.clear();
        for (size_t i = 0; i < value.size(); ++i) {
          const std::string fp = Index(p, i);
          CheckKeys(value[i], fp, {"name", "user"});
          FormEntry form;
          form.name = String(Required(value[i], fp, "name"), Member(fp, "name"));
          if (const Json* user = Find(value[i], "user"))
            form.user = Bool(*user, Member(fp, "user"));
          printer.forms.push_back(std::move(form));
        }
      }
      if (key == "papers") printer.papers = NamedIds(value, p);
      if (key == "mediaTypes") printer.mediaTypes = NamedIds(value, p);
    }
  }

  const Json& Required(const Json& object, const std::string& path, const char* key) const {
    const Json* value = Find(object, key);
    if (value == nullptr) Fail(Member(path, key), "is required");
    return *value;
  }

  std::vector<NamedId> NamedIds(const Json& value, const std::string& path) const {
    ExpectArray(value, path);
    std::vector<NamedId> result;
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string p = Index(path, i);
      CheckKeys(value[i], p, {"id", "name"});
      NamedId entry;
      entry.id = Dword(Required(value[i], p, "id"), Member(p, "id"));
      entry.name = String(Required(value[i], p, "name"), Member(p, "name"));
      result.push_back(std::move(entry));
    }
    return result;
  }

  void ReadDriver(const Json& section, const std::string& path, DriverSettings& driver) const {
    CheckKeys(
        section, path,
        {"directory", "path", "dependentFiles", "versions", "strings", "eventLibrary", "files"});
    for (const auto& [key, value] : section.items()) {
      const std::string p = Member(path, key);
      if (key == "directory") driver.directory = String(value, p);
      if (key == "path") driver.path = String(value, p);
      if (key == "dependentFiles") driver.dependentFiles = Strings(value, p);
      if (key == "versions") {
        ExpectObject(value, p);
        driver.versions.clear();
        for (const auto& [file, version] : value.items()) {
          driver.versions[file] = VersionText(version, Member(p, file));
        }
      }
      if (key == "strings") {
        ExpectObject(value, p);
        driver.strings.clear();
        for (const auto& [language, table] : value.items()) {
          const std::string lp = Member(p, language);
          const auto id = static_cast<LANGID>(DecimalKey(language, lp, 65535));
          ExpectObject(table, lp);
          auto& strings = driver.strings[id];
          for (const auto& [number, text] : table.items()) {
            const std::string np = Member(lp, number);
            strings[static_cast<UINT>(DecimalKey(number, np, 65535))] = String(text, np);
          }
        }
      }
      if (key == "eventLibrary") driver.eventLibrary = Bool(value, p);
      if (key == "files") {
        const std::string folder = LocalPath(String(value, p));
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) Fail(p, "no folder " + folder);
        driver.filesFolder = folder;
      }
    }
  }

  // Four decimal parts from 0 to 65535: "1.2.3.4".
  std::string VersionText(const Json& value, const std::string& path) const {
    const std::string text = String(value, path);
    int parts = 0;
    size_t digits = 0;
    long part = 0;
    bool ok = true;
    for (char c : text) {
      if (c == '.') {
        ok = ok && digits > 0;
        ++parts;
        digits = 0;
        part = 0;
      } else if (c >= '0' && c <= '9') {
        part = part * 10 + (c - '0');
        ok = ok && ++digits <= 5 && part <= 65535;
      } else {
        ok = false;
      }
      if (!ok) break;
    }
    if (!ok || parts != 3 || digits == 0) {
      Fail(path, "must be a version of four parts from 0 to 65535 (\"1.0.0.0\")");
    }
    return text;
  }

  void ReadDescription(const Json& section, const std::string& path,
                       PrinterDescription& description) const {
    CheckKeys(section, path,
              {"features", "customData", "resolution", "margins", "bands", "commands"});
    for (const auto& [key, value] : section.items()) {
      const std::string p = Member(path, key);
      if (key == "features") {
        ExpectObject(value, p);
        description.features.clear();
        for (const auto& [feature, option] : value.items()) {
          const std::string fp = Member(p, feature);
          const std::string keyword = ToCodePage(feature, fp);
          if (keyword.empty()) Fail(fp, "a feature keyword may not be empty");
          description.features[keyword] = Text8(option, fp);
        }
      }
      if (key == "customData") description.customData = Text8(value, p);
      if (key == "resolution")
        description.resolution = static_cast<LONG>(Integer(value, p, 1, 32767));
      if (key == "bands") description.bands = static_cast<int>(Integer(value, p, 0, 1024));
      if (key == "margins") {
        CheckKeys(value, p, {"left", "top", "right", "bottom"});
        for (const auto& [side, margin] : value.items()) {
          const LONG m = static_cast<LONG>(Integer(margin, Member(p, side), 0, kLongMax));
          if (side == "left") description.margins.left = m;
          if (side == "top") description.margins.top = m;
          if (side == "right") description.margins.right = m;
          if (side == "bottom") description.margins.bottom = m;
        }
      }
      if (key == "commands") {
        CheckKeys(value, p, {"jobStart", "pageStart", "pageEnd", "jobEnd"});
        for (const auto& [sequence, items] : value.items()) {
          auto& target = sequence == "jobStart"    ? description.commands.jobStart
                         : sequence == "pageStart" ? description.commands.pageStart
                         : sequence == "pageEnd"   ? description.commands.pageEnd
                                                   : description.commands.jobEnd;
          target = Commands(items, Member(p, sequence));
        }
      }
    }
  }

  std::vector<CommandItem> Commands(const Json& value, const std::string& path) const {
    ExpectArray(value, path);
    std::vector<CommandItem> items;
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string p = Index(path, i);
      CommandItem item;
      if (value[i].is_string()) {
        item.kind = CommandItem::Kind::Literal;
        item.bytes = ByteString(value[i], p);
      } else if (value[i].is_object()) {
        CheckKeys(value[i], p, {"callback", "params"});
        item.kind = CommandItem::Kind::Callback;
        item.callback = Dword(Required(value[i], p, "callback"), Member(p, "callback"));
        if (const Json* params = Find(value[i], "params")) {
          item.params = Dwords(*params, Member(p, "params"));
        }
      } else {
        Fail(p, "must be a string of bytes or {\"callback\": N}, not " + TypeName(value[i]));
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  void ReadDevmode(const Json& section, const std::string& path, DevmodeSpec& devmode) const {
    CheckKeys(section, path, {"public", "private", "privateRecord"});
    if (const Json* v = Find(section, "public")) {
      ReadPublicDevmode(*v, Member(path, "public"), devmode.publicDevmode);
    }
    if (const Json* v = Find(section, "private")) {
      ReadPrivateFields(*v, Member(path, "private"), devmode.privateFields);
    }
    if (const Json* v = Find(section, "privateRecord")) {
      devmode.privateRecord = PrivateRecord(*v, Member(path, "privateRecord"));
    }
  }

  void ReadPublicDevmode(const Json& value, const std::string& path, DEVMODEW& devmode) const {
    ExpectObject(value, path);
    for (const auto& [key, item] : value.items()) {
      const std::string p = Member(path, key);
      if (key == kFormNameKey) {
        const std::string name = String(item, p);
        if (!CopyToField(devmode.dmFormName, name)) {
          Fail(p, "is longer than " + std::to_string(CCHFORMNAME - 1) + " UTF-16 units");
        }
        devmode.dmFields |= DM_FORMNAME;
        continue;
      }
      const PublicField* field = nullptr;
      for (const auto& f : kPublicFields) {
        if (key == f.key) field = &f;
      }
      if (field == nullptr) Fail(p, "unknown key");
      if (field->shortField != nullptr) {
        devmode.*(field->shortField) = static_cast<SHORT>(Integer(item, p, -32768, 32767));
      } else {
        devmode.*(field->dwordField) = Dword(item, p);
      }
      devmode.dmFields |= field->flag;
    }
  }

  void ReadPrivateFields(const Json& value, const std::string& path,
                         std::vector<PrivateField>& fields) const {
    ExpectObject(value, path);
    for (const auto& [key, item] : value.items()) {
      const std::string p = Member(path, key);
      PrivateField field;
      field.name = key;
      if (!key.empty() && key[0] >= '0' && key[0] <= '9') {
        field.offset = static_cast<size_t>(DecimalKey(key, p, kPrivateRecordSize - 1));
      } else if (!IsIdentifier(key)) {
        Fail(p, "must be a field name or a decimal byte offset");
      }
      // Integers are stored in 32 bits; both signed and unsigned readings are accepted.
      constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
      constexpr std::int64_t kHigh = kDwordMax;
      if (item.is_number()) {
        field.kind = PrivateField::Kind::Integer;
        field.integer = Integer(item, p, kLow, kHigh);
      } else if (item.is_string()) {
        field.kind = PrivateField::Kind::Text;
        field.text = item.get<std::string>();
      } else if (item.is_array()) {
        field.kind = PrivateField::Kind::Array;
        for (size_t i = 0; i < item.size(); ++i) {
          field.values.push_back(Integer(item[i], Index(p, i), kLow, kHigh));
        }
      } else {
        Fail(p, "must be a number, a string or an array of numbers, not " + TypeName(item));
      }
      fields.push_back(std::move(field));
    }
  }

  // Hex when the text is hex digits and blanks only; otherwise a file beside the job file.
  Bytes PrivateRecord(const Json& value, const std::string& path) const {
    const std::string text = String(value, path);
    bool blank = true, hex = true;
    for (char c : text) {
      blank = blank && IsBlank(c);
      hex = hex && (IsBlank(c) || HexDigit(c) >= 0);
    }
    if (blank) Fail(path, "is empty; give the record as hex or as a file path");
    if (hex) return HexText(text, path);
    const std::string file = LocalPath(text);
    std::string bytes;
    if (const int error = ReadLocalFile(file, bytes); error != 0) {
      Fail(path, "cannot read " + file + ": " + SystemReason(error));
    }
    return Bytes(bytes.begin(), bytes.end());
  }

  void ReadRegistry(const Json& section, const std::string& path,
                    std::map<std::string, ValueMap, CaseInsensitiveLess>& registry) const {
    ExpectObject(section, path);
    for (const auto& [key, values] : section.items()) {
      const std::string p = Member(path, key);
      CheckRegistryKey(key, p);
      ReadValueMap(values, p, registry[key], true);
    }
  }

  void CheckRegistryKey(const std::string& key, const std::string& path) const {
    static constexpr std::string_view kRoots[] = {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"};
    std::string_view rest;
    bool rooted = false;
    for (std::string_view root : kRoots) {
      if (key.size() > root.size() &&
          SameLetters(std::string_view(key).substr(0, root.size()), root)) {
        rooted = true;
        rest = std::string_view(key).substr(root.size());
      }
    }
    if (!rooted) Fail(path, "must start with HKEY_LOCAL_MACHINE\\ or HKEY_CURRENT_USER\\");
    if (rest.front() == '\\' || rest.back() == '\\' || rest.find("\\\\") != rest.npos) {
      Fail(path, "has an empty key name");
    }
  }

  void ReadJobRecord(const Json& section, const std::string& path, JobRecord& job) const {
    CheckKeys(section, path, {"id", "document", "user", "machine", "submitted", "datatype"});
    for (const auto& [key, value] : section.items()) {
      const std::string p = Member(path, key);
      if (key == "id") job.id = Dword(value, p);
      if (key == "document") job.document = String(value, p);
      if (key == "user") job.user = String(value, p);
      if (key == "machine") job.machine = String(value, p);
      if (key == "submitted") job.submitted = UtcTime(value, p);
      if (key == "datatype") job.datatype = String(value, p);
    }
  }

  // "YYYY-MM-DDTHH:MM:SSZ", with fractional seconds allowed.
  SYSTEMTIME UtcTime(const Json& value, const std::string& path) const {
    const std::string text = String(value, path);
    const auto bad = [&]() {
      Fail(path, "must be a UTC time as \"YYYY-MM-DDTHH:MM:SSZ\", not \"" + text + "\"");
    };
    // Reads `digits` (at most 4) decimal digits at `at`.
    const auto number = [&](size_t at, size_t digits) {
      int n = 0;
      for (size_t i = at; i < at + digits; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') bad();
        n = n * 10 + (text[i] - '0');
      }
      return n;
    };
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text.back() != 'Z') {
      bad();
    }
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    int milliseconds = 0;
    if (text.size() > 20) {
      if (text[19] != '.' || text.size() == 21) bad();
      const size_t digits = text.size() - 21;
      for (size_t i = 20; i < 20 + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') bad();
      }
      milliseconds = number(20, std::min<size_t>(digits, 3));
      for (size_t i = digits; i < 3; ++i) milliseconds *= 10;
    } else if (text[19] != 'Z') {
      bad();
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (year < 1601 || !date.ok() || hour > 23 || minute > 59 || second > 59) bad();
    const std::chrono::weekday weekday{std::chrono::sys_days(date)};
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDayOfWeek = static_cast<WORD>(weekday.c_encoding());
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(milliseconds);
    return time;
  }

  void ReadPages(const Json& value, const std::string& path, std::vector<Page>& pages) const {
    ExpectArray(value, path);
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string p = Index(path, i);
      CheckKeys(value[i], p, {"calls"});
      Page page;
      if (const Json* calls = Find(value[i], "calls")) {
        const std::string cp = Member(p, "calls");
        ExpectArray(*calls, cp);
        for (size_t c = 0; c < calls->size(); ++c) {
          page.calls.push_back(Call((*calls)[c], Index(cp, c)));
        }
      }
      pages.push_back(std::move(page));
    }
  }

  PageCall Call(const Json& value, const std::string& path) const {
    ExpectObject(value, path);
    const std::string name = String(Required(value, path, "call"), Member(path, "call"));
    PageCall call;
    if (name == "Escape") {
      call.kind = PageCall::Kind::Escape;
      CheckKeys(value, path, {"call", "escape", "input", "outputSize", "outputFill"});
      call.escape = Dword(Required(value, path, "escape"), Member(path, "escape"));
      if (const Json* v = Find(value, "input")) call.input = Hex(*v, Member(path, "input"));
      if (const Json* v = Find(value, "outputSize")) {
        call.outputSize =
            static_cast<ULONG>(Integer(*v, Member(path, "outputSize"), 0, kMaxOutputSize));
      }
      if (const Json* v = Find(value, "outputFill")) {
        call.outputFill =
            static_cast<std::uint8_t>(Integer(*v, Member(path, "outputFill"), 0, 255));
      }
    } else if (name == "Callback") {
      call.kind = PageCall::Kind::Callback;
      CheckKeys(value, path, {"call", "callback", "params"});
      call.callback = Dword(Required(value, path, "callback"), Member(path, "callback"));
      if (const Json* v = Find(value, "params")) call.params = Dwords(*v, Member(path, "params"));
    } else if (name == "HalftonePattern") {
      call.kind = PageCall::Kind::HalftonePattern;
      CheckKeys(value, path, {"call", "width", "height", "count"});
      if (const Json* v = Find(value, "width")) call.width = Dword(*v, Member(path, "width"));
      if (const Json* v = Find(value, "height")) call.height = Dword(*v, Member(path, "height"));
      if (const Json* v = Find(value, "count")) call.count = Dword(*v, Member(path, "count"));
    } else if (name == "SendFontCmd") {
      call.kind = PageCall::Kind::SendFontCmd;
      CheckKeys(value, path, {"call", "template", "height", "width"});
      if (const Json* v = Find(value, "template")) {
        call.fontTemplate = ByteString(*v, Member(path, "template"));
      }
      if (const Json* v = Find(value, "height")) call.fontHeight = Long(*v, Member(path, "height"));
      if (const Json* v = Find(value, "width")) call.fontWidth = Long(*v, Member(path, "width"));
    } else {
      Fail(Member(path, "call"), "unknown call \"" + name + "\"");
    }
    return call;
  }

 private:
  std::string source_;
  std::string base_;
  UINT codePage_ = SystemSettings{}.ansiCodePage;
};

// ---------------------------------------------------------------------------------------------
// Parsing text: duplicate keys are refused with the key's path, as the reader cannot see them
// once the document is parsed.

class DuplicateKeyCheck {
 public:
  explicit DuplicateKeyCheck(const std::string& source) : source_(source) {}

  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        frames_.push_back({event == Json::parse_event_t::object_start, ElementPath(), {}, {}, 0});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        ElementDone();
        break;
      case Json::parse_event_t::key: {
        if (frames_.empty()) break;
        Frame& frame = frames_.back();
        std::string key = parsed.get<std::string>();
        if (!frame.keys.insert(key).second) {
          throw JobFileError(source_, Member(frame.path, key), "duplicate key");
        }
        frame.key = std::move(key);
        break;
      }
      case Json::parse_event_t::value:
        ElementDone();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    bool object;
    std::string path;
    std::set<std::string> keys;
    std::string key;
    size_t index;
  };

  std::string ElementPath() const {
    if (frames_.empty()) return "";
    const Frame& top = frames_.back();
    return top.object ? Member(top.path, top.key) : Index(top.path, top.index);
  }

  void ElementDone() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  const std::string& source_;
  std::vector<Frame> frames_;
};

// "line L, column C: what" for a syntax error at byte `position` (1-based) of the text.
std::string SyntaxErrorText(const std::string& text, size_t position, const std::string& message) {
  const size_t at = std::min(position, text.size());
  const size_t before = at > 0 ? at - 1 : 0;
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < before; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  const size_t column = before - lineStart + 1;
  // The library's message reads "[json.exception.parse_error.N] parse error at line L, column
  // C: detail"; only the detail is kept.
  std::string detail = message;
  if (const size_t c = detail.find("column "); c != std::string::npos) {
    if (const size_t colon = detail.find(": ", c); colon != std::string::npos) {
      detail = detail.substr(colon + 2);
    }
  } else if (const size_t bracket = detail.find("] "); bracket != std::string::npos) {
    detail = detail.substr(bracket + 2);
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": invalid JSON: " + detail;
}

template <typename J>
DWORD ParseColourOf(const J& value, const std::string& sourceName, const std::string& keyPath) {
  const std::string what = "must be a colour, \"#rrggbb\" or an integer 0x00BBGGRR";
  if (value.is_number_integer()) {
    const bool inRange = value.is_number_unsigned()
                             ? value.template get<std::uint64_t>() <= 0xFFFFFF
                             : value.template get<std::int64_t>() >= 0 &&
                                   value.template get<std::int64_t>() <= 0xFFFFFF;
    if (!inRange) throw JobFileError(sourceName, keyPath, what + " from 0 to 16777215");
    return static_cast<DWORD>(value.template get<std::int64_t>());
  }
  if (!value.is_string()) throw JobFileError(sourceName, keyPath, what);
  const std::string text = value.template get<std::string>();
  if (text.size() != 7 || text[0] != '#') throw JobFileError(sourceName, keyPath, what);
  DWORD rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) throw JobFileError(sourceName, keyPath, what);
    rgb = rgb << 4 | static_cast<DWORD>(digit);
  }
  const DWORD red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  return red | green << 8 | blue << 16;
}

// --- the registry written back ---------------------------------------------------------------

nlohmann::json ValueToJson(const StoredValue& value, UINT codePage, const std::string& where) {
  const auto& data = value.data;
  switch (value.type) {
    case REG_SZ:
      if (value.narrowText) {
        // The text ends at its first NUL; what follows is padding up to the stored size.
        const auto end = std::find(data.begin(), data.end(), 0);
        const std::string bytes(data.begin(), end);
        const std::u16string text = CodePageToUtf16(codePage, bytes);
        if (Utf16ToCodePage(codePage, text) != bytes) {
          throw std::runtime_error("the registry value " + where + " holds text that code page " +
                                   std::to_string(codePage) + " cannot read back");
        }
        return {{"sz8", Utf16ToUtf8(text)}, {"size", data.size()}};
      } else {
        std::u16string text;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
          const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
          if (unit == 0) break;
          text += unit;
        }
        return {{"sz", Utf16ToUtf8(text)}};
      }
    case REG_DWORD:
      if (data.size() != 4) break;
      return {{"dword", static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 |
                                           static_cast<DWORD>(data[3]) << 24)}};
    case REG_BINARY:
      return {{"binary", HexBytes(data.data(), data.size())}};
    default:
      break;
  }
  throw std::runtime_error("the registry value " + where + " (type " + std::to_string(value.type) +
                           ", " + std::to_string(data.size()) +
                           " bytes) cannot be written as sz, sz8, dword or binary");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {
std::string ErrorText(const std::string& file, const std::string& keyPath,
                      const std::string& what) {
  std::string text;
  if (!file.empty()) text += file + ": ";
  if (!keyPath.empty()) text += keyPath + ": ";
  return text + what;
}
}  // namespace

JobFileError::JobFileError(const std::string& file, const std::string& keyPath,
                           const std::string& what)
    : std::runtime_error(ErrorText(file, keyPath, what)), file_(file), keyPath_(keyPath) {}

PrinterDescription DefaultPrinterDescription() {
  PrinterDescription description;
  for (const auto& feature : kDefaultFeatures) {
    description.features[feature.keyword] = feature.option;
  }
  description.commands.jobStart = CommandsOf(kDefaultJobStart);
  description.commands.jobEnd = CommandsOf(kDefaultJobEnd);
  return description;
}

DEVMODEW DefaultPublicDevmode(const std::string& printerName) {
  DEVMODEW devmode{};
  CopyToField(devmode.dmDeviceName, printerName);
  devmode.dmSpecVersion = DM_SPECVERSION;
  devmode.dmSize = sizeof(DEVMODEW);
  devmode.dmDriverExtra = 0;  // the player sets it when it attaches the private record
  devmode.dmFields = kDefaultDevmodeFields;
  devmode.dmOrientation = DMORIENT_PORTRAIT;
  devmode.dmPaperSize = DMPAPER_LETTER;
  devmode.dmPaperLength = 2794;
  devmode.dmPaperWidth = 2159;
  devmode.dmScale = 100;
  devmode.dmCopies = 1;
  devmode.dmDefaultSource = 7;
  devmode.dmPrintQuality = 600;
  devmode.dmColor = DMCOLOR_COLOR;
  devmode.dmDuplex = DMDUP_SIMPLEX;
  devmode.dmYResolution = 600;
  devmode.dmTTOption = DMTT_DOWNLOAD;
  devmode.dmCollate = 0;
  CopyToField(devmode.dmFormName, "Letter");
  devmode.dmICMMethod = 1;
  devmode.dmICMIntent = 1;
  devmode.dmMediaType = 257;
  devmode.dmDitherType = 0;
  return devmode;
}

JobSpec ParseJob(const nlohmann::ordered_json& document, const std::string& sourceName,
                 const std::string& baseDirectory) {
  return Reader(sourceName, baseDirectory).Read(document);
}

JobSpec ParseJob(const nlohmann::json& document, const std::string& sourceName,
                 const std::string& baseDirectory) {
  return ParseJob(nlohmann::ordered_json(document), sourceName, baseDirectory);
}

namespace {

// The byte at which the parser stopped, for an error that does not carry it (a number too
// large for any JSON number type).
struct ErrorPosition : nlohmann::detail::json_sax_acceptor<Json> {
  size_t byte = 0;
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&) {
    byte = position;
    return false;
  }
};

}  // namespace

JobSpec ParseJobText(const std::string& text, const std::string& sourceName,
                     const std::string& baseDirectory) {
  Json document;
  try {
    document = Json::parse(text, DuplicateKeyCheck(sourceName));
  } catch (const Json::parse_error& e) {
    throw JobFileError(sourceName, "", SyntaxErrorText(text, e.byte, e.what()));
  } catch (const Json::out_of_range& e) {
    ErrorPosition position;
    Json::sax_parse(text, &position);
    throw JobFileError(sourceName, "", SyntaxErrorText(text, position.byte, e.what()));
  }
  return ParseJob(document, sourceName, baseDirectory);
}

JobSpec LoadJobFile(const std::string& path) {
  std::string text;
  if (const int error = ReadLocalFile(path, text); error != 0) {
    throw JobFileError(path, "", "cannot read: " + SystemReason(error));
  }
  std::string base = std::filesystem::path(path).parent_path().string();
  if (base.empty()) base = ".";
  return ParseJobText(text, path, base);
}

DWORD ParseColour(const nlohmann::ordered_json& value, const std::string& sourceName,
                  const std::string& keyPath) {
  return ParseColourOf(value, sourceName, keyPath);
}

DWORD ParseColour(const nlohmann::json& value, const std::string& sourceName,
                  const std::string& keyPath) {
  return ParseColourOf(value, sourceName, keyPath);
}

nlohmann::json RegistryToJson(const Environment& environment) {
  nlohmann::json registry = nlohmann::json::object();
  for (const auto& [key, values] : environment.registry) {
    nlohmann::json& out = registry[key] = nlohmann::json::object();
    for (const auto& [name, value] : values) {
      out[name] = ValueToJson(value, environment.system.ansiCodePage, key + "\\" + name);
    }
  }
  return registry;
}

void WriteRegistryFile(const Environment& environment, const std::string& path) {
  const nlohmann::json fragment = {{"registry", RegistryToJson(environment)}};
  WriteFileAtomically(path, fragment.dump(2) + "\n");
}

}  // namespace vq::host
