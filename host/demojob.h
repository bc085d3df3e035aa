// The job `vqprint demo` plays: a small but realistic job on the default machine.
#pragma once

#include <string>

namespace vq::host {

const std::string& DemoJobText();

}  // namespace vq::host
