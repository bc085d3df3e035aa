// The "system" section: the simulated machine's settings.

#include <unistd.h>

#include <cerrno>

#include "jobfile/reader.h"

namespace vq::host::jobfile {

// Fills `system` in place, so a key the section leaves out keeps the value the caller put there.
// It is not const, unlike ReadPrinter or ReadDriver, because its last step changes the reader
// itself.
void Reader::ReadSystem(const Json& section, const std::string& path, SystemSettings& system) {
  CheckKeys(section, path,
            {"userName", "uiLanguage", "langId", "country", "shortDate", "utcOffsetMinutes",
             "osVersion", "ansiCodePage", "processName", "tempPath", "uuids", "fonts"});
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
      // The range check alone would let through every 16-bit number; this narrows it to the two
      // code pages accepted, before anything is stored.
      if (page != 1252 && page != 65001) Fail(p, "must be 1252 or 65001");
      system.ansiCodePage = static_cast<UINT>(page);
    }
    if (key == "processName") system.processName = String(value, p);
    if (key == "tempPath") system.tempPath = String(value, p);
    if (key == "fonts") {
      // Face names to font files beside the job; a file that is not there is named now rather
      // than when the first text is drawn.
      ExpectObject(value, p);
      for (const auto& [face, file] : value.items()) {
        const std::string fp = Member(p, face);
        if (face.empty()) Fail(fp, "a face name may not be empty");
        const std::string local = LocalPath(String(file, fp), fp);
        // The check runs on the resolved path, while the message quotes the name as the job wrote
        // it.
        if (const std::string fault = RegularFileFault(local, kMaxNamedFileBytes); !fault.empty()) {
          Fail(fp, "cannot read " + String(file, fp) + ": " + fault);
        }
        system.SetFont(face, local);
      }
    }
    if (key == "uuids") {
      ExpectArray(value, p);
      // The job's list replaces the one `system` came with rather than adding to it, so an empty
      // array leaves no UUIDs.
      system.uuids.clear();
      for (size_t i = 0; i < value.size(); ++i) {
        system.uuids.push_back(Uuid(value[i], Index(p, i)));
      }
    }
  }
  // Stands outside the loop so that it also runs when the section names no code page: the reader
  // then takes over the one `system` came with.
  codePage_ = system.ansiCodePage;
}

void Reader::ReadOsVersion(const Json& value, const std::string& path, OsVersion& version) const {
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
std::string Reader::Uuid(const Json& value, const std::string& path) const {
  std::string text = String(value, path);
  std::string_view body = text;
  // 38 is the 36 characters of the UUID and two braces. With a brace at one end only the text
  // stays at 37 characters and fails the length check below.
  if (body.size() == 38 && body.front() == '{' && body.back() == '}') {
    body = body.substr(1, 36);
  }
  bool ok = body.size() == 36;
  for (size_t i = 0; ok && i < body.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 8+1+4 = 13, 18 and 23.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    ok = dash ? body[i] == '-' : HexDigit(body[i]) >= 0;
  }
  if (!ok) Fail(path, "must be a UUID (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)");
  // `body` is a view into the local `text`, so the result has to be a copy.
  return std::string(body);
}

}  // namespace vq::host::jobfile
