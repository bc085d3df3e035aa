// The job player: loads the plug-in module, drives it through a whole job in the host's
// lifecycle order, and captures what it wrote.
#pragma once

#include <stdexcept>
#include <string>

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

// Plays the job on a fresh machine made from the job's environment (it becomes the
// platform's current environment and stays so afterwards, so that its registry can be written
// out). Throws JobFileError for job contents the host cannot apply and HostError for any other
// failure; on failure nothing of the output is usable.
JobOutput PlayJob(const JobSpec& job, const std::string& modulePath);

// The plug-in module beside the running program (VQ_PLUGIN_MODULE overrides).
std::string DefaultModulePath();

}  // namespace vq::host
