/*
 * Checks, shows and makes binary private devmode records, and describes their fields to the host.
 * Showing and describing both work from the table kDevmodeFields and its lookups, so names,
 * offsets and types agree between them. A record is read from a file, checked by
 * CheckDevmodeRecord and only then decoded field by field, since the decoding does no bounds
 * checks of its own. Making one goes the other way: public settings are wrapped in a job document,
 * and the record that comes back for it is written out.
 */
#include "devmode/DevmodeRecord.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "atomicfile.h"
#include "dump/InputFile.h"
#include "jobfile.h"
#include "settings/DevmodeFields.h"
#include "win32/text.h"

namespace vq::tools {
namespace {

// A record with another signature is refused, while one with another layout version is still
// shown, after a warning.
constexpr DWORD kPluginSignature = 0x56515549;
constexpr DWORD kLayoutVersion = 0x0011000B;

// Puts a little-endian word together byte by byte, so the address needs no alignment and the
// host's byte order does not matter: 78 56 34 12 gives 0x12345678.
std::uint32_t Word(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

// The length is tested first because the reads of the header fields below rely on it.
void CheckDevmodeRecord(const std::string& path, const std::vector<std::uint8_t>& record) {
  if (record.size() != kRenderDevmodeSize) {
    throw std::invalid_argument(path + ": not a private devmode: " + std::to_string(record.size()) +
                                " bytes, a record has " + std::to_string(kRenderDevmodeSize));
  }
  const std::uint32_t size = Word(record.data() + devmode::kSize);
  if (size != kRenderDevmodeSize) {
    throw std::invalid_argument(path + ": not a private devmode: its header gives a size of " +
                                std::to_string(size) + " bytes, a record has " +
                                std::to_string(kRenderDevmodeSize));
  }
  const std::uint32_t signature = Word(record.data() + devmode::kSignature);
  if (signature != kPluginSignature) {
    throw std::invalid_argument(path + ": not a private devmode: its signature is " +
                                Hex(signature) + ", the plug-in's is " + Hex(kPluginSignature));
  }
}

namespace {

// The whole field must lie behind `at`; nothing here knows where the record ends.
nlohmann::ordered_json FieldValue(const DevmodeField& field, const std::uint8_t* at) {
  switch (field.type) {
    case DevmodeFieldType::Int32:
      return static_cast<std::int32_t>(Word(at));
    case DevmodeFieldType::UInt32:
      return Word(at);
    case DevmodeFieldType::Int16:
      // The cast to a signed type brings back negative values: bytes FF FF give -1.
      return static_cast<std::int16_t>(std::uint16_t{at[0]} | (std::uint16_t{at[1]} << 8));
    case DevmodeFieldType::Float32: {
      // Copies the bit pattern, since a plain conversion would turn the word's integer value into
      // a float.
      const std::uint32_t word = Word(at);
      float value;
      std::memcpy(&value, &word, sizeof value);
      return value;
    }
    case DevmodeFieldType::Text16: {
      std::u16string text;
      for (size_t i = 0; i < field.count; ++i) {
        const char16_t unit = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
        // Text ends at the first zero unit, or after field.count units when it fills the field and
        // has no terminator.
        if (unit == 0) break;
        text.push_back(unit);
      }
      return Utf16ToUtf8(text);
    }
    case DevmodeFieldType::Text8: {
      size_t length = 0;
      while (length < field.count && at[length] != 0) ++length;
      // The bytes are in the ANSI code page and go through UTF-16 to UTF-8, because the JSON
      // library refuses to dump strings that are not valid UTF-8.
      return Utf16ToUtf8(
          CodePageToUtf16(CP_ACP, std::string_view(reinterpret_cast<const char*>(at), length)));
    }
    case DevmodeFieldType::Int32Array: {
      nlohmann::ordered_json values = nlohmann::ordered_json::array();
      for (size_t i = 0; i < field.count; ++i) {
        values.push_back(static_cast<std::int32_t>(Word(at + 4 * i)));
      }
      return values;
    }
  }
  // Reached only by a type outside the enumeration, which is then shown as null.
  return nullptr;
}

// Translates the table's types into the host's. UInt32 shares Int32, as both fill the same four
// bytes.
host::PrivateFieldPlace::Kind PlaceKind(DevmodeFieldType type) {
  using Kind = host::PrivateFieldPlace::Kind;
  switch (type) {
    case DevmodeFieldType::Int32:
    case DevmodeFieldType::UInt32:
      return Kind::Int32;
    case DevmodeFieldType::Int16:
      return Kind::Int16;
    case DevmodeFieldType::Float32:
      return Kind::Float32;
    case DevmodeFieldType::Text16:
      return Kind::Text16;
    case DevmodeFieldType::Text8:
      return Kind::Text8;
    case DevmodeFieldType::Int32Array:
      return Kind::Int32Array;
  }
  return Kind::Int32;
}

}  // namespace

// The one place that decides what is hidden, both for DevmodeToJson and for DevmodeFieldResolver.
// The match is exact, including case.
bool IsSecretDevmodeField(std::string_view name) { return name == "pin"; }

nlohmann::ordered_json DevmodeToJson(const std::vector<std::uint8_t>& record, bool withOffsets) {
  nlohmann::ordered_json shown = nlohmann::ordered_json::object();
  for (const DevmodeField& field : kDevmodeFields) {
    const std::string key =
        field.name.empty() ? std::to_string(field.offset) : std::string(field.name);
    // A secret field is not even decoded; its value is replaced before anything reads the bytes.
    nlohmann::ordered_json value = IsSecretDevmodeField(field.name)
                                       ? nlohmann::ordered_json(kHiddenValue)
                                       : FieldValue(field, record.data() + field.offset);
    if (withOffsets) {
      shown[key] = {{"offset", field.offset}, {"value", std::move(value)}};
    } else {
      shown[key] = std::move(value);
    }
  }
  return shown;
}

int ShowDevmode(const std::string& path) {
  const std::vector<std::uint8_t> record = ReadInputFile(path);
  CheckDevmodeRecord(path, record);
  const std::uint32_t version = Word(record.data() + devmode::kVersion);
  // The warning goes to standard error, so standard output holds nothing but the JSON.
  if (version != kLayoutVersion) {
    std::fprintf(stderr,
                 "vqprint: %s: layout version %s, not %s; fields are shown as %s lays them out\n",
                 path.c_str(), Hex(version).c_str(), Hex(kLayoutVersion).c_str(),
                 Hex(kLayoutVersion).c_str());
  }
  std::printf("%s\n", DevmodeToJson(record).dump(2).c_str());
  return 0;
}

int WriteDefaultDevmode(const std::string& publicJson, const std::string& output,
                        const std::string& modulePath) {
  // With no text given, the public part stays an empty object, which names no setting.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  if (!publicJson.empty()) {
    try {
      fields = nlohmann::ordered_json::parse(publicJson);
    } catch (const nlohmann::json::parse_error& e) {
      throw std::invalid_argument("--public " + JsonSyntaxError(publicJson, e.byte));
    }
  }
  // Wraps the settings as devmode.public, the place they have in a job file, so that ParseJob can
  // read them like those of any job.
  const nlohmann::ordered_json document = {{"devmode", {{"public", fields}}}};
  const host::JobSpec job = host::ParseJob(document, "--public", ".");
  const std::vector<std::uint8_t> record = host::DefaultPrivateDevmode(job, modulePath);
  // The length is passed along because the record is binary and may contain zero bytes.
  host::WriteFileAtomically(
      output, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  std::printf("wrote %s (%zu bytes)\n", output.c_str(), record.size());
  return 0;
}

host::PrivateFieldResolver DevmodeFieldResolver() {
  return [](const std::string& name,
            std::optional<size_t> offset) -> std::optional<host::PrivateFieldPlace> {
    // An offset, when given, decides alone and the name is ignored. Being optional, it can also be
    // 0 and still count as given.
    const DevmodeField* field = offset ? FindDevmodeFieldAt(*offset) : FindDevmodeField(name);
    if (field == nullptr) return std::nullopt;
    // The last member is null for ordinary fields; for a secret it points to a constant, which
    // stays valid after the resolver is gone.
    return host::PrivateFieldPlace{field->offset, PlaceKind(field->type), field->count,
                                   IsSecretDevmodeField(field->name) ? kHiddenValue : nullptr};
  };
}

std::string JsonSyntaxError(const std::string& text, size_t byte) {
  // Tested first, as blank text would otherwise be reported as cut short.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return "is empty, not JSON";
  // A position past the end means the parser ran out of text: in a text of 7 characters, byte 8.
  // This also keeps the index below within the text.
  if (byte == 0 || byte > text.size()) {
    return "is not JSON: it ends before its object, array or string is closed";
  }
  // The position counts from 1, so byte 2 is text[1].
  const char c = text[byte - 1];
  std::string shown = c >= 0x20 && c < 0x7F ? std::string("'") + c + "'" : "a control character";
  return "is not JSON: " + shown + " at character " + std::to_string(byte) +
         " does not belong there (keys and texts are in double quotes, items are separated by "
         "commas)";
}

}  // namespace vq::tools
