// The "driver" section: the printer driver's files.

#include "jobfile/reader.h"

#include <filesystem>

namespace vq::host::jobfile {

void Reader::ReadDriver(const Json& section, const std::string& path,
                        DriverSettings& driver) const {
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
      const std::string folder = LocalPath(String(value, p), p);
      std::error_code error;
      if (!std::filesystem::is_directory(folder, error)) Fail(p, "no folder " + folder);
      driver.filesFolder = folder;
    }
  }
}

// Four decimal parts from 0 to 65535: "1.2.3.4".
std::string Reader::VersionText(const Json& value, const std::string& path) const {
  const std::string text = String(value, path);
  int parts = 0;
  size_t digits = 0;
  long part = 0;
  bool ok = true;
  for (char c : text) {
    if (c == '.') {
      // A dot must follow at least one digit, which rejects ".1.2.3" and "1..2.3".
      ok = ok && digits > 0;
      ++parts;
      digits = 0;
      part = 0;
    } else if (c >= '0' && c <= '9') {
      part = part * 10 + (c - '0');
      // Stopping at the first bad character keeps `part` small, at most 655359 before the test.
      // The digit limit also bounds leading zeros: "00001" passes, "000001" does not.
      ok = ok && ++digits <= 5 && part <= 65535;
    } else {
      ok = false;
    }
    if (!ok) break;
  }
  // `parts` counts dots, so four parts make 3, and the last part is checked by its digits alone:
  // "1.2.3." ends with `digits` at 0.
  if (!ok || parts != 3 || digits == 0) {
    Fail(path, "must be a version of four parts from 0 to 65535 (\"1.0.0.0\")");
  }
  return text;
}

}  // namespace vq::host::jobfile
