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

// Where a command of the printer description goes out: the section of the job and the
// position inside it. At the start of a document the job setup and then the document setup go
// out, at the start of a page its page setup, at its end the page finish, and at the end of the
// document the document finish and then the job finish.
enum class CommandSection { JobSetup, DocSetup, PageSetup, PageFinish, DocFinish, JobFinish };
struct CommandOrder {
  CommandSection section = CommandSection::DocSetup;
  int position = 0;
};

// One item of a command sequence of the printer description.
struct CommandItem {
  enum class Kind { Literal, Callback };
  Kind kind = Kind::Literal;
  std::string bytes;   // Literal: the bytes the host writes
  DWORD callback = 0;  // Callback: its number and parameters
  std::vector<DWORD> params;
  // Where the item goes out; without an order, in its sequence's own section, in list order.
  std::optional<CommandOrder> order;
};

// An option of a printer feature, with the command that selecting it sends.
struct FeatureOption {
  std::string keyword;                // 8-bit text
  std::optional<std::int64_t> value;  // the devmode field's value that selects it
  // The commands selecting the option sends, in order (literal bytes, which may hold parameters
  // such as "{copies}", and callbacks); none when it sends nothing.
  std::vector<CommandItem> commands;
  // A command sent at the start of every page while the option is selected (a paper's
  // registration for the page's side of the sheet), or none.
  std::optional<CommandItem> pageCommand;
  // A paper size: its size in tenths of a millimetre and its form name, which the devmode
  // takes when the option is selected.
  LONG paperWidth = 0;
  LONG paperLength = 0;
  std::string formName;
  // A paper size: where the printer's logical page begins on it, the distance of its left edge
  // from the paper's left edge in portrait and in landscape, in decipoints (1/720 inch). The
  // registration parameters of the description's commands are reckoned from it.
  double logicalOffsetPortrait = 0;
  double logicalOffsetLandscape = 0;
};

// A printer feature whose options carry commands.
struct FeatureCommands {
  std::string keyword;       // 8-bit text
  std::string devmodeField;  // the public devmode field that selects the option, or empty
  std::string defaultOption;
  CommandOrder order;
  // A command sent whatever option is selected (the copies command), or none.
  std::optional<CommandItem> command;
  std::vector<FeatureOption> options;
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
  // Where the printer's cursor origin lies against the printable origin once the description's
  // commands have run, in device pixels: every cursor position the host sends has it taken
  // off. The default description's paper commands register the printer's origin at the
  // printable origin, so it is 0, 0 there.
  POINTL cursorOrigin{0, 0};
  // Bands per page: 0 plays each page between StartPage and SendPage; N > 0 asks for banding,
  // StartBanding then NextBand until the host's band origin reports the end after N bands.
  int bands = 0;
  // The printer's memory for downloaded fonts, in bytes.
  std::int64_t fontMemory = 8 << 20;
  // TrueType faces (UTF-8) the printer's own fonts stand in for (dmTTOption 3): the device
  // font's selection command (8-bit), "#V" in it the em height in points.
  std::map<std::string, std::string> fontSubstitutions;
  CommandSequences commands;
  // The features whose options send commands, in the description's order.
  std::vector<FeatureCommands> optionCommands;
};

// A private devmode field set by the job, by name or by decimal byte offset.
struct PrivateField {
  std::string name;              // as written in the job file
  std::optional<size_t> offset;  // when the name is a decimal offset
  enum class Kind { Integer, Real, Text, Array };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  double real = 0;   // Real: a fractional number, for a field that holds a float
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

// A page on other paper than the page before it, in a job of one document: before the page
// the host resets the device context to this devmode's paper and orientation, as GDI's ResetDC
// does (the plug-in's ResetPDEV carries its state to the new device), the description's
// feature selections become these, and the document set-up commands of the new paper go out.
struct PageReset {
  DEVMODEW publicDevmode{};
  std::map<std::string, std::string> features;
};

struct Page {
  std::vector<PageCall> calls;
  std::optional<PageReset> reset;
};

struct JobSpec {
  std::string sourceName;     // the job file's path, or "demo" for the embedded job
  std::string baseDirectory;  // where relative paths of the job file start
  Environment environment = Environment::Default();
  PrinterDescription description;
  DevmodeSpec devmode;
  std::vector<Page> pages;  // at least one
  // What the host noticed while it made the job ready (an option the description does not
  // offer, ...), for the trace.
  std::vector<std::string> notes;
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
