/*
 * Reads the operating system's name and version from a release file and adds them to a job's JSON
 * document as defaults. The file is parsed into a map first; each of the two values is then
 * checked on its own, so one can be added without the other.
 */
#include "thismachine.h"

#include <fstream>
#include <map>
#include <vector>

namespace vq::host {
namespace {

constexpr char kCurrentVersionKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The release file's KEY=value lines, values unquoted ("..." or '...', backslash escapes).
std::map<std::string, std::string> ReadRelease(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      const char quote = value.front();
      std::string unquoted;
      for (size_t i = 1; i + 1 < value.size(); ++i) {
        // Only double quotes take escapes. A backslash right before the closing quote has nothing
        // left to escape and is kept as it stands.
        if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
        unquoted += value[i];
      }
      value = unquoted;
    }
    // When a key is repeated, the last line wins.
    values[line.substr(0, equals)] = value;
  }
  return values;
}

// A name fit for a one-line printer comment: no quotes, no control characters.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    line += c;
  }
  return line;
}

}  // namespace

void DescribeThisMachine(nlohmann::ordered_json& document, const std::string& releaseFile) {
  if (!document.is_object()) return;
  std::map<std::string, std::string> release;
  const std::vector<std::string> candidates =
      releaseFile.empty() ? std::vector<std::string>{"/etc/os-release", "/usr/lib/os-release"}
                          : std::vector<std::string>{releaseFile};
  for (const std::string& path : candidates) {
    release = ReadRelease(path);
    // A file that cannot be opened or has no KEY=value line gives an empty map, so the next is
    // tried; two files are never merged.
    if (!release.empty()) break;
  }
  const std::string name = OneLine(release["PRETTY_NAME"]);
  if (!name.empty()) {
    auto& key = document["registry"][kCurrentVersionKey];
    if (!key.contains("ProductName")) key["ProductName"] = {{"sz", name}};
  }
  // "12" is 12.0.0, "22.04" 22.4.0; a version that is no number is left out.
  const std::string version = release["VERSION_ID"];
  std::vector<unsigned long> parts;
  size_t at = 0;
  while (at < version.size() && parts.size() < 3) {
    size_t end = at;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    // Nine digits at most keep std::stoul within even a 32-bit unsigned long. Parts read before
    // the stop still count, so "12.x" gives 12.0.0.
    if (end == at || end - at > 9) break;
    parts.push_back(std::stoul(version.substr(at, end - at)));
    if (end == version.size() || version[end] != '.') break;
    at = end + 1;
  }
  if (!parts.empty()) {
    auto& system = document["system"];
    parts.resize(3, 0);
    // An osVersion in the document is kept whole, even if it lacks a part.
    if (!system.contains("osVersion")) {
      system["osVersion"] = {{"major", parts[0]}, {"minor", parts[1]}, {"build", parts[2]}};
    }
  }
}

}  // namespace vq::host
