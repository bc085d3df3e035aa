// vqprint: plays print jobs through the plug-in and reads the printer streams they produce.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "atomicfile.h"
#include "demojob.h"
#include "devmode/DevmodeRecord.h"
#include "dump/StreamDump.h"
#include "jobfile.h"
#include "player.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitBadJob = 2;

struct RunOptions {
  std::string job;
  std::string output;
  std::string trace;
  std::string registryOut;
  std::string module;
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes.str();
}

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

int Play(const vq::host::JobSpec& job, const RunOptions& options) {
  const std::string module =
      options.module.empty() ? vq::host::DefaultModulePath() : options.module;
  vq::host::JobOutput output = vq::host::PlayJob(job, module, vq::tools::DevmodeFieldResolver());
  const auto& bytes = output.stream.bytes();
  vq::host::WriteFileAtomically(
      options.output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!options.trace.empty()) vq::host::WriteFileAtomically(options.trace, output.trace.Text());
  if (!options.registryOut.empty()) {
    vq::host::WriteRegistryFile(vq::CurrentEnvironment(), options.registryOut);
  }
  std::printf("wrote %s (%zu bytes)\n", options.output.c_str(), bytes.size());
  return 0;
}

int Guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const vq::host::JobFileError& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadJob;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadJob;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitFailure;
  }
}

int Dump(const std::string& path, bool showData) {
  const std::string bytes = ReadWholeFile(path);
  vq::dump::DumpOptions options;
  options.showData = showData;
  const auto result = vq::dump::DumpStream(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size(), options);
  std::fputs(vq::dump::DumpText(result).c_str(), stdout);
  return result.complete ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "vqprint plays print jobs through the vqrender plug-in and reads the streams they "
      "produce.\n\nExamples:\n  vqprint run job.json -o job.prn --trace job.trace\n"
      "  vqprint demo -o demo.prn\n  vqprint dump job.prn\n  vqprint devmode show user.dm",
      "vqprint"};
  app.require_subcommand(1);

  RunOptions run;
  auto* runCommand = app.add_subcommand("run", "Play a job file and write the job's bytes");
  runCommand->footer(
      "Example:\n  vqprint run tests/jobs/default.json -o out.prn --trace out.trace");
  runCommand->add_option("job", run.job, "the job file (JSON, format 1)")->required();
  runCommand->add_option("-o,--output", run.output, "where the job's bytes go")->required();
  runCommand->add_option("--trace", run.trace, "write the host-side events here, one per line");
  runCommand->add_option("--registry-out", run.registryOut,
                         "write the registry as it is after the job (a job-file fragment)");
  runCommand->add_option("--plugin", run.module,
                         "the plug-in module to load (default: libqrnren.so beside vqprint)");

  RunOptions demo;
  auto* demoCommand = app.add_subcommand("demo", "Play the built-in demo job");
  demoCommand->footer("Example:\n  vqprint demo -o demo.prn");
  demoCommand->add_option("-o,--output", demo.output, "where the job's bytes go")->required();
  demoCommand->add_option("--trace", demo.trace, "write the host-side events here");
  demoCommand->add_option("--plugin", demo.module, "the plug-in module to load");

  std::string dumpPath;
  bool showData = false;
  auto* dumpCommand = app.add_subcommand("dump", "List a printer stream one command per line");
  dumpCommand->footer("Example:\n  vqprint dump demo.prn");
  dumpCommand->add_option("stream", dumpPath, "the stream to list")->required();
  dumpCommand->add_flag("--data", showData, "show the first bytes of data-carrying commands");

  auto* devmodeCommand =
      app.add_subcommand("devmode", "Show or make a stored private devmode record");
  devmodeCommand->require_subcommand(1);
  std::string recordPath;
  auto* showCommand =
      devmodeCommand->add_subcommand("show", "Print a stored private devmode as JSON");
  showCommand->add_option("record", recordPath, "the record (5984 bytes)")->required();
  showCommand->footer("Example:\n  vqprint devmode show user.dm");
  std::string publicJson;
  RunOptions defaults;
  auto* defaultCommand = devmodeCommand->add_subcommand(
      "default", "Write the record the plug-in makes by default for a public devmode");
  defaultCommand->add_option("--public", publicJson,
                             "the public devmode's fields as JSON, as in a job file");
  defaultCommand->add_option("-o,--output", defaults.output, "where the record goes")->required();
  defaultCommand->add_option("--plugin", defaults.module, "the plug-in module to load");
  defaultCommand->footer(
      "Example:\n  vqprint devmode default --public '{\"dmColor\": 1}' -o mono.dm\n"
      "  vqprint devmode show mono.dm");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitBadJob;
  }

  if (runCommand->parsed()) {
    return Guarded([&] {
      const vq::host::JobSpec job = vq::host::LoadJobFile(run.job);
      return Play(job, run);
    });
  }
  if (demoCommand->parsed()) {
    return Guarded([&] {
      const vq::host::JobSpec job =
          vq::host::ParseJobText(vq::host::DemoJobText(), "demo", CurrentDirectory());
      return Play(job, demo);
    });
  }
  if (showCommand->parsed()) {
    return Guarded([&] { return vq::tools::ShowDevmode(recordPath); });
  }
  if (defaultCommand->parsed()) {
    return Guarded([&] {
      return vq::tools::WriteDefaultDevmode(
          publicJson, defaults.output,
          defaults.module.empty() ? vq::host::DefaultModulePath() : defaults.module);
    });
  }
  return Guarded([&] { return Dump(dumpPath, showData); });
}
