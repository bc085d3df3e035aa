// The job file reader (format 1) and the registry writer whose output a later job reads back.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "environment.h"
#include "jobspec.h"

namespace vq::host {

// Reads and parses a job file. Relative paths in it (driver.files, a privateRecord file) start
// at the file's directory. Throws JobFileError when the file cannot be read or is invalid.
JobSpec LoadJobFile(const std::string& path);

// A job file read to be played a page at a time: the job without its pages, and each page
// read from the file's document only when it is asked for, so that the pages of a long job
// (their images among them) are never all held at once. Throws JobFileError as LoadJobFile
// does: for the job when it is made, for a page when it is read.
class JobFilePages {
 public:
  explicit JobFilePages(const std::string& path);
  ~JobFilePages();
  JobFilePages(const JobFilePages&) = delete;
  JobFilePages& operator=(const JobFilePages&) = delete;
  // The job, its pages left out.
  const JobSpec& job() const;
  // The pages the job plays (a job file without pages plays one empty page).
  size_t size() const;
  // The next page; false after the last.
  bool Next(Page& page);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses job text; a JSON syntax error names the line and column. Duplicate keys in one object
// are an error, as a misspelt key would be.
JobSpec ParseJobText(const std::string& text, const std::string& sourceName,
                     const std::string& baseDirectory);

// Parses a parsed document. The ordered form keeps the order in which the private devmode
// fields were written (later fields win where they overlap); the plain form orders them by
// name.
JobSpec ParseJob(const nlohmann::ordered_json& document, const std::string& sourceName,
                 const std::string& baseDirectory);
JobSpec ParseJob(const nlohmann::json& document, const std::string& sourceName,
                 const std::string& baseDirectory);

// The printer description of a job file that gives none: a colour VQ printer in vector mode
// with a PCL 5 job frame.
PrinterDescription DefaultPrinterDescription();

// The public devmode of a job file that gives none: Letter portrait, 600 dpi, colour, simplex,
// named after the printer (cut to the field's 31 units).
DEVMODEW DefaultPublicDevmode(const std::string& printerName);

// The public devmode's fields in the job file's "devmode.public" form, which gives a job the
// same public devmode again.
nlohmann::ordered_json PublicDevmodeToJson(const DEVMODEW& devmode);

// A colour as a job file writes it: "#rrggbb" or an integer in the 0x00BBGGRR form. Returns
// 0x00BBGGRR; throws JobFileError naming `keyPath` otherwise.
DWORD ParseColour(const nlohmann::ordered_json& value, const std::string& sourceName,
                  const std::string& keyPath);
DWORD ParseColour(const nlohmann::json& value, const std::string& sourceName,
                  const std::string& keyPath);

// The machine's registry in the job file's "registry" form (values as sz, sz8 with its size,
// dword or binary), so that `{"registry": RegistryToJson(...)}` is a job file fragment that
// gives the next job the same registry. Throws std::runtime_error for a value that form cannot
// hold (another type, or a REG_DWORD that is not 4 bytes) rather than writing it changed.
nlohmann::json RegistryToJson(const Environment& environment);

// Writes `{"registry": ...}` to `path` through a temporary file, so that a failed write leaves
// the old file in place. Throws std::runtime_error on failure.
void WriteRegistryFile(const Environment& environment, const std::string& path);

}  // namespace vq::host
