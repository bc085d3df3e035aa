// The job file reader's shared parts: key paths, typed readers of JSON values and the errors
// they raise, and the Reader whose sections live one file each in this folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <optional>

#include <nlohmann/json.hpp>

#include "environment.h"
#include "jobspec.h"
#include "win32/text.h"

namespace vq::host::jobfile {

using Json = nlohmann::ordered_json;

// Limits of outside input the host allocates for.
inline constexpr std::int64_t kMaxOutputSize = 64 << 20;
// The escapes of a job together: their input and output buffers.
inline constexpr std::int64_t kMaxEscapeBytesPerJob = 64 << 20;
// A file the job names (an image, a devmode record, a font).
inline constexpr size_t kMaxNamedFileBytes = size_t{256} << 20;
// How deep objects and arrays may be nested in a job's text.
inline constexpr size_t kMaxJsonNesting = 1000;
inline constexpr std::int64_t kMaxNarrowValueSize = 1 << 20;
inline constexpr size_t kPrivateRecordSize = 5984;
inline constexpr std::int64_t kDwordMax = std::numeric_limits<DWORD>::max();
inline constexpr std::int64_t kLongMin = std::numeric_limits<LONG>::min();
inline constexpr std::int64_t kLongMax = std::numeric_limits<LONG>::max();

// Key paths: "pages[1].calls[0].escape"; a key that is not an identifier is written as a JSON
// string in brackets (`registry["HKEY_CURRENT_USER\\Software"]`).
bool IsIdentifier(std::string_view text);
std::string Quoted(const std::string& text);
std::string Member(const std::string& path, const std::string& key);
std::string Index(const std::string& path, size_t index);

// Equal without regard to ASCII letter case, as registry key names compare.
bool SameLetters(std::string_view a, std::string_view b);
bool IsBlank(char c);
int HexDigit(char c);
std::string SystemReason(int error);

// Reads a whole local file; returns the errno on failure.
int ReadLocalFile(const std::string& path, std::string& bytes);

// Reads a whole regular file of at most `limit` bytes, never waiting for a writer (a FIFO) or
// reading without end (a device). Empty on success, else why it cannot be read.
std::string ReadRegularFile(const std::string& path, size_t limit, std::string& bytes);

// Whether `path` names a regular file of at most `limit` bytes: empty, or why it does not.
std::string RegularFileFault(const std::string& path, size_t limit);

// "an integer", "a string", ... for messages.
std::string TypeName(const Json& value);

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

class Reader {
 public:
  Reader(std::string sourceName, std::string baseDirectory)
      : source_(std::move(sourceName)), base_(std::move(baseDirectory)) {}

  // The job; without `pages` its pages are left out (job.pages empty), for ReadPage to read
  // one at a time afterwards.
  JobSpec Read(const Json& document, bool pages = true);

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
                 std::initializer_list<std::string_view> known) const;

  std::int64_t Integer(const Json& value, const std::string& path, std::int64_t low,
                       std::int64_t high) const;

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

  std::vector<std::string> Strings(const Json& value, const std::string& path) const;

  std::vector<DWORD> Dwords(const Json& value, const std::string& path) const;

  // Bytes as written: each character U+0000 to U+00FF is one byte.
  std::string ByteString(const Json& value, const std::string& path) const;

  // 8-bit text in the machine's ANSI code page; a character the code page cannot hold is an
  // error rather than a silent '?'.
  std::string Text8(const Json& value, const std::string& path) const;

  std::string ToCodePage(const std::string& utf8, const std::string& path) const;

  Bytes Hex(const Json& value, const std::string& path) const;

  Bytes HexText(std::string_view text, const std::string& path) const;

  // A decimal number written as an object key.
  std::int64_t DecimalKey(const std::string& key, const std::string& path, std::int64_t high) const;

  // The file or folder a job names at `path`, beside the job file when relative; a name that
  // holds a NUL character fails, as no file has such a name.
  std::string LocalPath(const std::string& relative, const std::string& path) const;

  // The bytes of a regular file the job names at `path` (within kMaxNamedFileBytes).
  std::string NamedFile(const std::string& relative, const std::string& path) const;

  // Which one of `kinds` the value object names; the others may not appear (`extra` may).
  std::string OneOf(const Json& value, const std::string& path,
                    std::initializer_list<std::string_view> kinds,
                    std::initializer_list<std::string_view> extra = {}) const;

  static void PutUtf16(Bytes& data, const std::string& utf8);

  static void PutDword(Bytes& data, DWORD v);

  StoredValue PrinterValue(const Json& value, const std::string& path) const;

  StoredValue RegistryValue(const Json& value, const std::string& path) const;

  void ReadValueMap(const Json& value, const std::string& path, ValueMap& values,
                    bool registry) const;

  void ReadSystem(const Json& section, const std::string& path, SystemSettings& system);

  void ReadOsVersion(const Json& value, const std::string& path, OsVersion& version) const;

  // 8-4-4-4-12 hex digits, braces optional; kept without the braces.
  std::string Uuid(const Json& value, const std::string& path) const;

  void ReadPrinter(const Json& section, const std::string& path, PrinterSettings& printer) const;

  const Json& Required(const Json& object, const std::string& path, const char* key) const {
    const Json* value = Find(object, key);
    if (value == nullptr) Fail(Member(path, key), "is required");
    return *value;
  }

  std::vector<NamedId> NamedIds(const Json& value, const std::string& path) const;

  void ReadDriver(const Json& section, const std::string& path, DriverSettings& driver) const;

  // Four decimal parts from 0 to 65535: "1.2.3.4".
  std::string VersionText(const Json& value, const std::string& path) const;

  void ReadDescription(const Json& section, const std::string& path,
                       PrinterDescription& description) const;

  CommandOrder Order(const Json& value, const std::string& path) const;
  CommandItem OptionCommand(const Json& value, const std::string& path) const;
  void ReadOptionCommands(const Json& value, const std::string& path,
                          std::vector<FeatureCommands>& features) const;
  std::vector<CommandItem> Commands(const Json& value, const std::string& path) const;

  void ReadDevmode(const Json& section, const std::string& path, DevmodeSpec& devmode) const;

  void ReadPublicDevmode(const Json& value, const std::string& path, DEVMODEW& devmode) const;

  void ReadPrivateFields(const Json& value, const std::string& path,
                         std::vector<PrivateField>& fields) const;

  // Hex when the text is hex digits and blanks only; otherwise a file beside the job file.
  Bytes PrivateRecord(const Json& value, const std::string& path) const;

  void ReadRegistry(const Json& section, const std::string& path,
                    std::map<std::string, ValueMap, CaseInsensitiveLess>& registry) const;

  void CheckRegistryKey(const std::string& key, const std::string& path) const;

  void ReadJobRecord(const Json& section, const std::string& path, JobRecord& job) const;

  // "YYYY-MM-DDTHH:MM:SSZ", with fractional seconds allowed.
  SYSTEMTIME UtcTime(const Json& value, const std::string& path) const;

  void ReadPages(const Json& value, const std::string& path, std::vector<Page>& pages) const;
  // One page of the "pages" array at `path`, its escapes' bytes added to the job's
  // `escapeBytes`, which together are bounded.
  Page ReadPage(const Json& value, const std::string& path, std::int64_t& escapeBytes) const;

  PageCall Call(const Json& value, const std::string& path) const;

  // --- drawing values (drawvalues.cpp, images.cpp) ---------------------------------------------

  double Number(const Json& value, const std::string& path) const;
  POINTFIX PointFix(const Json& value, const std::string& path) const;
  POINTL PointL(const Json& value, const std::string& path) const;
  RECTL Rect(const Json& value, const std::string& path) const;
  // A list of rectangles; `nonEmpty` refuses an empty list.
  std::vector<RECTL> Rects(const Json& value, const std::string& path, bool nonEmpty) const;
  ULONG Colour(const Json& value, const std::string& path) const;
  PathSpec Path(const Json& value, const std::string& path) const;
  FLONG FillMode(const Json& value, const std::string& path) const;
  // `value` null when the key is absent.
  ClipSpec Clip(const Json* value, const std::string& path) const;
  BrushSpec Brush(const Json& value, const std::string& path) const;
  ImageSpec Image(const Json& value, const std::string& path) const;
  ImageSpec PngImage(const std::string& file, const std::string& path) const;
  ImageSpec InlineImage(const Json& value, const std::string& path) const;
  LineSpec Line(const Json& value, const std::string& path) const;
  std::optional<TransformSpec> Transform(const Json& value, const std::string& path) const;
  MIX Mix(const Json& value, const std::string& path) const;
  ROP4 Rop(const Json& value, const std::string& path) const;
  TranslateKind Translate(const Json& value, const std::string& path) const;

  // --- drawing calls (drawcalls.cpp) -----------------------------------------------------------

  static bool IsDrawingCall(const std::string& name);
  DrawCall Drawing(const std::string& name, const Json& value, const std::string& path) const;
  void ReadBitmapKeys(const Json& value, const std::string& path, DrawCall& call) const;
  void ReadGradient(const Json& value, const std::string& path, DrawCall& call) const;
  void ReadText(const Json& value, const std::string& path, DrawCall& call) const;

 private:
  std::string source_;
  std::string base_;
  UINT codePage_ = SystemSettings{}.ansiCodePage;
};

}  // namespace vq::host::jobfile
