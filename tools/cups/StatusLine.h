// The lines a filter writes on standard error for cupsd: "INFO: ...", "ERROR: ...",
// "PAGE: ...". cupsd acts on every line it reads there, so a text from outside must never be
// able to start a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace vq::cups {

// "PREFIX: TEXT\n" with every control character of the text turned into a space.
std::string StatusLine(std::string_view prefix, std::string_view text);

}  // namespace vq::cups
