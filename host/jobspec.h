// A print job as a job file describes it: the machine it runs on, the printer description,
// the devmodes and the pages with their calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawspec.h"
#include "environment.h"
#include "unidrv/devmode.h"

namespace vq::host {

using Bytes = std::vector<std::uint8_t>;

// One item of a command sequence of the printer description.
struct CommandItem {
  enum class Kind { Literal, Callback };
  Kind kind = Kind::Literal;
  std::string bytes;   // Literal: the bytes the host writes
  DWORD callback = 0;  // Callback: its number and parameters
  std::vector<DWORD> params;
};

struct CommandSequences {
  std::vector<CommandItem> jobStart;
  std::vector<CommandItem> pageStart;
  std::vector<CommandItem> pageEnd;
  std::vector<CommandItem> jobEnd;
};

struct Margins {
  LONG left = 100;
  LONG top = 100;
  LONG right = 100;
  LONG bottom = 100;
};

struct PrinterDescription {
  // feature keyword -> selected option keyword, both 8-bit text in the ANSI code page
  std::map<std::string, std::string> features;
  std::string customData;  // 8-bit text in the ANSI code page
  LONG resolution = 600;
  Margins margins;
  // Bands per page: 0 plays each page between StartPage and SendPage; N > 0 asks for banding,
  // StartBanding then NextBand until the host's band origin reports the end after N bands.
  int bands = 0;
  CommandSequences commands;
};

// A private devmode field set by the job, by name or by decimal byte offset.
struct PrivateField {
  std::string name;              // as written in the job file
  std::optional<size_t> offset;  // when the name is a decimal offset
  enum class Kind { Integer, Text, Array };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;  // UTF-8
  std::vector<std::int64_t> values;
};

struct DevmodeSpec {
  DEVMODEW publicDevmode{};  // defaults with the job's fields applied
  std::vector<PrivateField> privateFields;
  std::optional<Bytes> privateRecord;  // a stored record to merge instead of the default
};

// One call of a page.
struct PageCall {
  enum class Kind { Escape, Callback, HalftonePattern, SendFontCmd, Draw };
  Kind kind = Kind::Escape;
  // Escape
  ULONG escape = 0;
  std::optional<Bytes> input;       // absent: no input buffer
  std::optional<ULONG> outputSize;  // absent: no output buffer
  std::uint8_t outputFill = 0;
  // Callback
  DWORD callback = 0;
  std::vector<DWORD> params;
  // HalftonePattern
  DWORD width = 0, height = 0, count = 0;
  // SendFontCmd
  std::string fontTemplate;  // bytes
  LONG fontHeight = 0, fontWidth = 0;
  // Draw: one of the drawing calls (StrokePath ... TextOutAsBitmap)
  DrawCall draw;
};

struct Page {
  std::vector<PageCall> calls;
};

struct JobSpec {
  std::string sourceName;     // the job file's path, or "demo" for the embedded job
  std::string baseDirectory;  // where relative paths of the job file start
  Environment environment = Environment::Default();
  PrinterDescription description;
  DevmodeSpec devmode;
  std::vector<Page> pages;  // at least one
};

// A job file that cannot be read or is invalid: names the file, the key path
// ("pages[0].calls[2].escape") and what is wrong.
class JobFileError : public std::runtime_error {
 public:
  JobFileError(const std::string& file, const std::string& keyPath, const std::string& what);
  const std::string& file() const { return file_; }
  const std::string& keyPath() const { return keyPath_; }

 private:
  std::string file_;
  std::string keyPath_;
};

}  // namespace vq::host
