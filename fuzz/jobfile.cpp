// Job text as a user writes it: the reader either gives a job or a JobFileError, never another
// exception, a crash or a read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jobfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    // Relative paths in the job lead to a folder that does not exist, so that no input reads
    // the machine's files.
    vq::host::ParseJobText(text, "fuzz.json", "/nonexistent/vq-fuzz");
  } catch (const vq::host::JobFileError&) {
  }
  return 0;
}
