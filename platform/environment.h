// The simulated machine: every piece of state the platform services answer from. The host
// fills one from a job file; tests fill one directly. Text is UTF-8 here and converted at the
// service boundary.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/types.h"

namespace vq {

// Orders text without regard to ASCII letter case, as the registry and the spooler compare
// key, value and form names.
struct CaseInsensitiveLess {
  using is_transparent = void;
  VQ_EXPORT bool operator()(std::string_view a, std::string_view b) const;
};

// A registry or printer-data value: its platform type and its bytes as stored.
struct StoredValue {
  DWORD type = 0;  // REG_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ
  std::vector<std::uint8_t> data;
  // REG_SZ only: the bytes are 8-bit text rather than UTF-16 (how a value was written is kept so
  // that it is written back the same way).
  bool narrowText = false;
};

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

using ValueMap = std::map<std::string, StoredValue, CaseInsensitiveLess>;

struct OsVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  BYTE productType = 1;  // 1 workstation, 2 domain controller, 3 server
};

struct SystemSettings {
  std::string userName = "user";
  LANGID uiLanguage = 1033;
  LANGID langId = 1033;
  int country = 1;
  std::string shortDate = "M/d/yyyy";
  int utcOffsetMinutes = 0;
  OsVersion osVersion;
  UINT ansiCodePage = 1252;
  std::string processName = "VQPRINT.EXE";
  std::string tempPath = "C:\\TEMP\\";
  std::vector<std::string> uuids;  // returned by UuidCreate in order, then random ones
  size_t uuidsUsed = 0;
  // The machine's own fonts: face name to the path of a font file. A face listed here is that
  // file, whatever else is installed; other faces are matched among the installed fonts.
  std::map<std::string, std::string, CaseInsensitiveLess> fonts;
  void SetFont(std::string face, std::string path) { fonts[std::move(face)] = std::move(path); }
};

struct FormEntry {
  std::string name;
  bool user = false;  // a form the user added rather than a built-in one
};

struct NamedId {
  DWORD id = 0;
  std::string name;
};

struct PrinterSettings {
  std::string name = "VQ Color Laser";
  std::optional<std::string> server;  // absent for a local printer
  std::string port = "USB001";
  std::string printProcessor = "QRNPRP";
  DWORD attributes = 0;
  std::vector<std::string> datatypes = {"RAW", "NT EMF 1.008"};
  ValueMap data;
  std::map<std::string, ValueMap, CaseInsensitiveLess> dataEx;
  std::vector<FormEntry> forms;
  std::vector<NamedId> papers;
  std::vector<NamedId> mediaTypes;
};

struct DriverSettings {
  std::string directory = "C:\\VQ\\DRIVER";
  std::string path = "UNIDRV.DLL";
  std::vector<std::string> dependentFiles;
  std::map<std::string, std::string, CaseInsensitiveLess> versions;  // file -> "a.b.c.d"
  std::map<LANGID, std::map<UINT, std::string>> strings;             // language -> number -> text
  bool eventLibrary = true;
  std::optional<std::string> filesFolder;  // a local folder holding the directory's files
};

struct JobRecord {
  DWORD id = 1;
  std::string document = "Document";
  std::optional<std::string> user;  // the system user name when absent
  std::string machine = "\\\\HOST";
  SYSTEMTIME submitted{};  // UTC
  std::string datatype = "NT EMF 1.008";
};

struct Environment {
  SystemSettings system;
  PrinterSettings printer;
  DriverSettings driver;
  std::map<std::string, ValueMap, CaseInsensitiveLess> registry;  // full key path -> values
  JobRecord job;

  // Failure injection for tests: the local heap refuses the n-th allocation from now on and
  // only that one (1 = the next); the countdown then rests at 0. 0 never refuses.
  size_t heapFailAt = 0;
  size_t heapAllocations = 0;

  // The defaults of a new machine: forms, papers, media types, dependent files, versions,
  // strings, registry and the current time as the job's submission time.
  VQ_EXPORT static Environment Default();
};

// The machine the platform services answer from. Each process starts with Default().
VQ_EXPORT Environment& CurrentEnvironment();
// Replaces the machine (tests start each case from a fresh one); live heap blocks and palettes
// are not touched.
VQ_EXPORT void ResetEnvironment(Environment environment = Environment::Default());
// Local heap blocks not yet freed, for leak checks.
VQ_EXPORT size_t LiveHeapBlocks();

}  // namespace vq
