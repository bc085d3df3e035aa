/*
 * Tests every non-empty output against the inputs and then against the outputs listed after it,
 * stopping at the first clash.
 */
#include "OutputPaths.h"

#include <stdexcept>

#include "atomicfile.h"

namespace vq::tools {

void CheckOutputPaths(const NamedPaths& inputs, const NamedPaths& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& [name, path] = outputs[i];
    if (path.empty()) continue;
    for (const auto& [inputName, input] : inputs) {
      if (!input.empty() && host::SameFile(path, input)) {
        // The wording depends on the exact label: any input not called "the job file" is reported
        // as the document.
        throw std::invalid_argument(name + " " + path + " names " + inputName + "; the " +
                                    (inputName == "the job file" ? "job" : "document") +
                                    " would be overwritten");
      }
    }
    // Starting at i + 1 meets each pair once and never compares an output with itself.
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const auto& [otherName, otherPath] = outputs[j];
      if (!otherPath.empty() && host::SameFile(path, otherPath)) {
        throw std::invalid_argument(name + " and " + otherName + " name the same file " + path +
                                    "; give each output a file of its own");
      }
    }
  }
}

}  // namespace vq::tools
