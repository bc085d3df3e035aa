// `vqprint print`: prints the pages of a PDF document through the host and the plug-in.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace vq::tools {

struct PrintCommandOptions {
  std::string document;
  std::string output;
  std::string job;
  std::string pages;
  std::string trace;
  std::string module;
  bool quiet = false;
};

// Adds the command and its options to the program; `options` receives what was given.
CLI::App* AddPrintCommand(CLI::App& app, PrintCommandOptions& options);

// Runs it: 0 when the output was written, 2 for a document, page range or job file that
// cannot be printed (no output is written then), 1 for any other failure.
int RunPrintCommand(const PrintCommandOptions& options);

}  // namespace vq::tools
