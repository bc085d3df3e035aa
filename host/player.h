// The job player: loads the plug-in module, drives it through a whole job in the host's
// lifecycle order, and captures what it wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "jobspec.h"
#include "spool.h"
#include "trace.h"

namespace vq::host {

// A failure of the job that is not the job file's fault: the module cannot be loaded, the
// plug-in refuses a step the job needs, or it cannot be unloaded afterwards.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rendering plug-in's class id, as the printer's installation registers it.
inline constexpr GUID kRenderPluginClassId = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

struct JobOutput {
  SpoolStream stream;
  Trace trace;
};

// Where a private devmode field that a job names lies in the record: the settings user
// interface's knowledge of the layout, which the host itself does not have.
struct PrivateFieldPlace {
  size_t offset = 0;
  enum class Kind { Int32, Int16, Float32, Text16, Text8, Int32Array };
  Kind kind = Kind::Int32;
  size_t count = 1;  // units of a text, elements of an array
  // For a secret field, the text shown in its place; a job that gives this text back leaves
  // the field as it is.
  const char* hidden = nullptr;
};
// Answers the place of a field by name, or by offset (for a field the job names by its decimal
// offset, to learn its width); nothing for a field it does not know.
using PrivateFieldResolver = std::function<std::optional<PrivateFieldPlace>(
    const std::string& name, std::optional<size_t> offset)>;

// Plays the job on a fresh machine made from the job's environment (it becomes the
// platform's current environment and stays so afterwards, so that its registry can be written
// out). Throws JobFileError for job contents the host cannot apply and HostError for any other
// failure; on failure nothing of the output is usable.
// Without a resolver, fields are known only by offset and written as 32-bit integers (text as
// UTF-16, arrays as 32-bit values).
// With `traceData` false the trace holds the count of the bytes its lines carry rather than the
// bytes themselves, for a caller that does not write the trace.
// With `pages`, the job's pages come one at a time from it (job.pages is not read): it fills
// the next page and says false after the last, so that a long document is never held whole; it
// may throw, which ends the job as a failed one. With `sink`, the stream goes there as it grows
// (each page's bytes once the page is sent, the job's end at the end) and the output's stream
// keeps none of it; `pageSent` hears of each page (counted from 1) once its bytes went out.
// With `keepTrace` false the trace keeps no line at all, for a caller that neither writes nor
// reads it.
struct PlayOptions {
  bool traceData = true;
  bool keepTrace = true;
  std::function<bool(Page& page)> pages;
  SpoolSink sink;
  std::function<void(size_t page)> pageSent;
};
// The pages `next` gives, the first read ahead of the job: empty (no function) when there is
// none, so that a job is started only for a page there is.
std::function<bool(Page& page)> WithFirstPageRead(std::function<bool(Page& page)> next);

JobOutput PlayJob(const JobSpec& job, const std::string& modulePath,
                  const PrivateFieldResolver& resolver = {}, const PlayOptions& options = {});

// Sets the private devmode fields the job names, in order, over `record`. Throws JobFileError
// naming the field when the resolver does not know it or its value does not suit or fit it.
void ApplyPrivateFields(const JobSpec& job, const PrivateFieldResolver& resolver,
                        std::vector<std::uint8_t>& record);

// The private devmode record the plug-in's DEFAULT produces for the job's public devmode (on
// the job's machine), after its SIZE query.
std::vector<std::uint8_t> DefaultPrivateDevmode(const JobSpec& job, const std::string& modulePath);

// The devmodes a job runs with: the public one and the private record after the plug-in's
// DEFAULT, the job's fields and MERGE, as the job's first page would see them.
struct JobDevmodes {
  DEVMODEW publicDevmode{};
  std::vector<std::uint8_t> privateRecord;
};
// Plays the job only as far as its devmodes. Throws as PlayJob does.
JobDevmodes PrepareJobDevmodes(const JobSpec& job, const std::string& modulePath,
                               const PrivateFieldResolver& resolver = {});

// The plug-in module beside the running program (VQ_PLUGIN_MODULE overrides).
std::string DefaultModulePath();

}  // namespace vq::host
