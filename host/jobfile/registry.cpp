// Stored values (registry and printer data) and the "registry" section, and the registry
// written back for the next job.

#include "jobfile/reader.h"

#include <stdexcept>

#include "atomicfile.h"
#include "trace.h"

namespace vq::host::jobfile {

// Writes each UTF-16 unit low byte first and closes with a two-byte NUL. "A" becomes 41 00 00 00,
// and empty text still yields the two NUL bytes.
void Reader::PutUtf16(Bytes& data, const std::string& utf8) {
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  data.push_back(0);
  data.push_back(0);
}

// Appends the value low byte first: 0x12345678 becomes 78 56 34 12. ValueToJson puts the bytes
// together again in this same order, so the two must change together.
void Reader::PutDword(Bytes& data, DWORD v) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Lets OneOf settle which single kind the object names, then turns that item into raw bytes plus a
// registry type. Errors inside the item carry the path with the kind appended.
StoredValue Reader::PrinterValue(const Json& value, const std::string& path) const {
  const std::string kind = OneOf(value, path, {"dword", "dwords", "text", "binary"});
  const std::string itemPath = Member(path, kind);
  const Json& item = value.at(kind);
  StoredValue stored;
  if (kind == "dword") {
    stored.type = REG_DWORD;
    PutDword(stored.data, Dword(item, itemPath));
  } else if (kind == "dwords") {
    // A list of numbers is stored as plain binary, four bytes for each in list order: [1, 256]
    // becomes 01 00 00 00 00 01 00 00.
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

// The registry counterpart of PrinterValue: it has no "dwords", but adds "sz8", 8-bit text stored
// at a stated size.
StoredValue Reader::RegistryValue(const Json& value, const std::string& path) const {
  const std::string kind = OneOf(value, path, {"sz", "sz8", "dword", "binary"}, {"size"});
  const std::string itemPath = Member(path, kind);
  const Json& item = value.at(kind);
  // OneOf lets "size" through beside whichever kind is named, so the other kinds have to refuse it
  // here.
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
    // Must come before the resize below, which would otherwise cut a longer text without a word.
    if (text.size() > bytes) {
      Fail(itemPath, "is " + std::to_string(text.size()) + " bytes, longer than its size " +
                         std::to_string(bytes));
    }
    // The type is the same as for "sz"; narrowText alone tells ValueToJson to read the bytes as
    // code page text and not as UTF-16.
    stored.type = REG_SZ;
    stored.narrowText = true;
    stored.data.assign(text.begin(), text.end());
    // Pads with zeros up to the stated size: "abc" with size 8 gets five of them. A size equal to
    // the text's length is accepted and leaves no NUL at the end.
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

// Values are laid over what the map already holds: a name given here replaces its old value, and
// names not given stay. `registry` picks which set of kinds an item may use.
void Reader::ReadValueMap(const Json& value, const std::string& path, ValueMap& values,
                          bool registry) const {
  ExpectObject(value, path);
  for (const auto& [name, item] : value.items()) {
    const std::string itemPath = Member(path, name);
    values[name] = registry ? RegistryValue(item, itemPath) : PrinterValue(item, itemPath);
  }
}

void Reader::ReadRegistry(const Json& section, const std::string& path,
                          std::map<std::string, ValueMap, CaseInsensitiveLess>& registry) const {
  ExpectObject(section, path);
  for (const auto& [key, values] : section.items()) {
    const std::string p = Member(path, key);
    // The name is checked first, because registry[key] below creates the entry when there is none.
    // A key with an empty object is therefore still created.
    CheckRegistryKey(key, p);
    ReadValueMap(values, p, registry[key], true);
  }
}

void Reader::CheckRegistryKey(const std::string& key, const std::string& path) const {
  static constexpr std::string_view kRoots[] = {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"};
  std::string_view rest;
  bool rooted = false;
  for (std::string_view root : kRoots) {
    // The strict comparison refuses a bare root such as "HKEY_CURRENT_USER\" and guarantees that
    // `rest` holds at least one character, which front() and back() below depend on.
    if (key.size() > root.size() &&
        SameLetters(std::string_view(key).substr(0, root.size()), root)) {
      rooted = true;
      rest = std::string_view(key).substr(root.size());
    }
  }
  if (!rooted) Fail(path, "must start with HKEY_LOCAL_MACHINE\\ or HKEY_CURRENT_USER\\");
  // A backslash at either end, or two in a row, would leave a key name of no characters between
  // separators: "Software\" and "Software\\Fonts" both fail.
  if (rest.front() == '\\' || rest.back() == '\\' || rest.find("\\\\") != rest.npos) {
    Fail(path, "has an empty key name");
  }
}

namespace {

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
        // The decoded text must encode back to the very same bytes. Otherwise the file would hold
        // text that gives a different value when the next job reads it, so the write is refused.
        if (Utf16ToCodePage(codePage, text) != bytes) {
          throw std::runtime_error("the registry value " + where + " holds text that code page " +
                                   std::to_string(codePage) + " cannot read back");
        }
        return {{"sz8", Utf16ToUtf8(text)}, {"size", data.size()}};
      } else {
        std::u16string text;
        // Stops at the first NUL, which PutUtf16 adds again on reading, and ignores an odd byte at
        // the end.
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
          const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
          if (unit == 0) break;
          text += unit;
        }
        return {{"sz", Utf16ToUtf8(text)}};
      }
    case REG_DWORD:
      // A DWORD of another length leaves the switch and ends in the exception below, as an
      // unlisted type does.
      if (data.size() != 4) break;
      // The top byte is widened before its shift because a byte is promoted to a signed int, where
      // a value from 0x80 up would reach the sign bit.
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

}  // namespace vq::host::jobfile

namespace vq::host {

using jobfile::ValueToJson;

// Builds the shape that ReadRegistry accepts, key to value name to value. The first value that
// ValueToJson cannot express ends the whole conversion with its exception.
nlohmann::json RegistryToJson(const Environment& environment) {
  nlohmann::json registry = nlohmann::json::object();
  for (const auto& [key, values] : environment.registry) {
    // Assigning the empty object first keeps a key without values in the output.
    nlohmann::json& out = registry[key] = nlohmann::json::object();
    for (const auto& [name, value] : values) {
      out[name] = ValueToJson(value, environment.system.ansiCodePage, key + "\\" + name);
    }
  }
  return registry;
}

void WriteRegistryFile(const Environment& environment, const std::string& path) {
  // The whole registry is converted before the file is written, so a value that cannot be
  // expressed throws while the file at `path` is still untouched.
  const nlohmann::json fragment = {{"registry", RegistryToJson(environment)}};
  WriteFileAtomically(path, fragment.dump(2) + "\n");
}

}  // namespace vq::host
