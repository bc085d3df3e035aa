// vqprint: plays print jobs through the plug-in and reads the printer streams they produce.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "OutputPaths.h"
#include "PrintCommand.h"
#include "atomicfile.h"
#include "demojob.h"
#include "devmode/DevmodeRecord.h"
#include "dump/InputFile.h"
#include "dump/StreamDump.h"
#include "hostfunctions.h"
#include "jobfile.h"
#include "player.h"
#include "ppd/PpdWriter.h"
#include "settings/JobSettings.h"

namespace {

constexpr int kExitFailure = 1;
// Covers more than job files: command-line errors, clashing output paths and unknown help topics
// end with this code too.
constexpr int kExitBadJob = 2;

// Shared by run, demo and devmode default, each with an instance of its own. An empty string means
// the option was not given; commands that do not offer an option leave its field empty, which
// turns that output off.
struct RunOptions {
  std::string job;
  std::string output;
  std::string trace;
  std::string registryOut;
  std::string module;
  std::string pageImages;
};

// Falls back to "." when getcwd fails, for instance when the path and its terminator do not fit
// into the 4096 bytes.
std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

// Two outputs naming one file would leave only the one written last, and an output naming
// the job file would overwrite the job: refused before anything is played.
void CheckOutputPaths(const RunOptions& options) {
  vq::tools::CheckOutputPaths({{"the job file", options.job}},
                              {{"-o", options.output},
                               {"--trace", options.trace},
                               {"--registry-out", options.registryOut}});
}

// `--page-images DIR`: each page's picture of what the host drew, DIR/page-N.png, staged with
// the run's other outputs (the folder is made when missing).
struct PageImagesScope {
  // Null is a valid argument and means that no pictures are collected, so Play can create the
  // scope unconditionally.
  explicit PageImagesScope(vq::host::render::PageImages* images) {
    vq::host::SetPageImages(images);
  }
  // Runs also when playing throws; otherwise the host would be left with a pointer to a local of
  // Play that is gone. It resets to null and not to an earlier value, so scopes must not be
  // nested.
  ~PageImagesScope() { vq::host::SetPageImages(nullptr); }
  // A copy's destructor would unregister the images while the first scope is still in use.
  PageImagesScope(const PageImagesScope&) = delete;
  PageImagesScope& operator=(const PageImagesScope&) = delete;
};
// Reports failure by throwing. Play calls it before Commit, so a picture that cannot be made also
// keeps the other outputs from being put in place.
void AddPageImages(const vq::host::render::PageImages& images, const std::string& dir,
                   vq::host::OutputFiles& files) {
  std::error_code error;
  // The error_code overload does not throw filesystem errors, which lets the message below name
  // the folder. A folder that already exists is no error.
  std::filesystem::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot make the folder " + dir + ": " + error.message());
  for (const auto& [page, image] : images.pages()) {
    const std::string png = vq::host::render::EncodePng(image);
    if (png.empty())
      throw std::runtime_error("cannot encode the picture of page " + std::to_string(page));
    // The number is not padded: key 7 gives page-7.png and key 12 gives page-12.png, so a plain
    // name sort puts 12 before 7.
    files.Add((std::filesystem::path(dir) / ("page-" + std::to_string(page) + ".png")).string(),
              png);
  }
}

// Plays the job, its pages from `pages` when it is given (a job file read a page at a time;
// `pageCount` of them), else the job's own.
int Play(const vq::host::JobSpec& job, const RunOptions& options,
         std::function<bool(vq::host::Page&)> pages = {}, size_t pageCount = 0) {
  const std::string module =
      options.module.empty() ? vq::host::DefaultModulePath() : options.module;
  vq::tools::ReportFeatureWarnings(job);
  vq::host::render::PageImages images;
  const PageImagesScope imagesScope(options.pageImages.empty() ? nullptr : &images);
  // The stream goes to a temporary file as it grows, and every output is written before any is
  // put in place: a run that fails leaves nothing. The trace is kept, with the bytes its lines
  // carry, only when it is written.
  vq::host::OutputFiles files;
  const size_t stream = files.Open(options.output);
  vq::host::PlayOptions play;
  play.traceData = play.keepTrace = !options.trace.empty();
  play.pages = std::move(pages);
  play.sink = [&](const std::uint8_t* data, size_t length) {
    files.Write(stream, std::string_view(reinterpret_cast<const char*>(data), length));
  };
  vq::host::JobOutput output =
      vq::host::PlayJob(job, module, vq::tools::DevmodeFieldResolver(), play);
  // What the host warned about on the way (a font face the machine lacks) is the user's to hear.
  for (const std::string& warning : output.trace.warnings()) {
    std::fprintf(stderr, "vqprint: warning: %s\n", warning.c_str());
  }
  if (!options.trace.empty()) files.Add(options.trace, output.trace.Text());
  if (!options.registryOut.empty()) {
    const nlohmann::json fragment = {
        {"registry", vq::host::RegistryToJson(vq::CurrentEnvironment())}};
    files.Add(options.registryOut, fragment.dump(2) + "\n");
  }
  if (!options.pageImages.empty()) AddPageImages(images, options.pageImages, files);
  files.Commit();
  // The host plays every page of the job, each ending in the plug-in's form feed.
  const size_t played = play.pages ? pageCount : job.pages.size();
  std::fprintf(stderr, "vqprint: wrote %s (%zu bytes, %zu %s)\n", options.output.c_str(),
               files.Size(stream), played, played == 1 ? "page" : "pages");
  return 0;
}

// `vqprint ppd -o FILE`: the PPD of a VQ colour printer, made from the printer description a job
// file gets by default, so that CUPS offers the same features the job files use.
int WritePpd(const std::string& output) {
  vq::host::WriteFileAtomically(
      output, vq::ppd::MakePpd(vq::host::DefaultPrinterDescription(), VQ_VERSION));
  return 0;
}

// Turns exceptions into a message and an exit code, so that command bodies can simply throw. An
// exception that does not derive from one of these types would pass through.
int Guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const vq::host::JobFileError& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadJob;
  } catch (const std::invalid_argument& e) {
    // CheckOutputPaths reports clashing paths with this type. It derives from std::exception, so
    // its handler must come before the general one to yield 2 instead of 1.
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitBadJob;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vqprint: %s\n", e.what());
    return kExitFailure;
  }
}

// What a file that is no printer stream looks like, from its first bytes; null for anything
// else, which is listed.
const char* DocumentKind(const std::vector<unsigned char>& bytes) {
  struct Signature {
    std::string_view start;
    const char* kind;
  };
  static constexpr Signature kSignatures[] = {
      {"%PDF-", "a PDF document"},
      {"%!", "a PostScript document"},
      {"\x89PNG\r\n", "a PNG image"},
      {"\xff\xd8\xff", "a JPEG image"},
      {"PK\x03\x04", "a ZIP archive (an office document, say)"},
      {"RaS", "a CUPS raster stream"},
  };
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<size_t>(bytes.size(), 16));
  for (const Signature& s : kSignatures) {
    if (head.substr(0, s.start.size()) == s.start) return s.kind;
  }
  return nullptr;
}

int Dump(const std::string& path, const vq::dump::DumpOptions& options) {
  const std::vector<unsigned char> bytes = vq::tools::ReadInputFile(path);
  if (const char* kind = DocumentKind(bytes)) {
    std::fprintf(stderr, "vqprint: %s is not a printer stream: it is %s\n", path.c_str(), kind);
    return kExitFailure;
  }
  const auto result = vq::dump::DumpStream(bytes.data(), bytes.size(), options);
  std::fputs(vq::dump::DumpText(result).c_str(), stdout);
  return result.complete ? 0 : kExitFailure;
}

// CLI11's messages, in the form of every other message of vqprint: "vqprint: " and a
// sentence that starts in lower case, then where to find the usage.
std::string UsageMessage(const CLI::App* app, const CLI::Error& error) {
  std::string what = error.what();
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  if (what.rfind("A subcommand is required", 0) == 0) {
    what = "a command is required";
  } else if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z' &&
             (what.size() < 2 || what[1] < 'A' || what[1] > 'Z')) {
    // Lowers the first letter only when the second is not a capital too: "The" becomes "the",
    // while "PDF" stays as it is.
    what[0] = static_cast<char>(what[0] - 'A' + 'a');
  }
  std::string command = "vqprint";
  // Without a filter, get_subcommands lists the commands that were parsed. Following them names
  // the innermost one, so an error in devmode show points to 'vqprint devmode show --help'.
  for (const CLI::App* sub = app; !sub->get_subcommands().empty();) {
    sub = sub->get_subcommands().front();
    command += " " + sub->get_name();
  }
  return "vqprint: " + what + "\nRun '" + command + " --help' for the usage.\n";
}

// `vqprint help [COMMAND...]`: the usage of the command, exactly as COMMAND --help shows it.
int ShowHelp(const CLI::App& app, const std::vector<std::string>& topic) {
  // Starts at the program itself, so an empty topic shows the general usage.
  const CLI::App* target = &app;
  std::string name = "vqprint";
  for (const std::string& word : topic) {
    const CLI::App* next = nullptr;
    // The empty filter lists all declared subcommands; the call without an argument would list
    // only parsed ones, which here is help itself.
    for (const CLI::App* sub : target->get_subcommands({})) {
      if (sub->get_name() == word) next = sub;
    }
    // Appended before the check, so that the error message includes the word that was not found.
    name += " " + word;
    if (next == nullptr || next->get_name() == "help") {
      // substr(8) drops "vqprint " from the name: "vqprint devmode foo" is reported as "devmode
      // foo".
      std::fprintf(stderr,
                   "vqprint: help: no command \"%s\"\nRun 'vqprint --help' for the usage.\n",
                   name.substr(8).c_str());
      return kExitBadJob;
    }
    target = next;
  }
  std::fputs(target->get_formatter()->make_help(target, name, CLI::AppFormatMode::Normal).c_str(),
             stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Stopped by a signal while it writes, vqprint leaves no temporary file behind.
  vq::host::RemoveTemporaryFilesOnSignals();
  CLI::App app{
      "vqprint plays print jobs through the vqrender plug-in and reads the streams they "
      "produce.\n\nExamples:\n  vqprint run job.json -o job.prn --trace job.trace\n"
      "  vqprint demo -o demo.prn\n  vqprint settings job.json\n  vqprint dump job.prn\n  vqprint "
      "devmode show user.dm",
      "vqprint"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("vqprint ") + VQ_VERSION,
                       "Show the version of vqprint and exit");
  app.failure_message(UsageMessage);
  // The module may be named before the command as well as after it; a command's own wins.
  std::string commonModule;
  app.add_option("--plugin", commonModule, "the plug-in module to load, for every command");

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
  runCommand
      ->add_option("--page-images", run.pageImages,
                   "write what the host drew on each page to DIR/page-N.png")
      ->type_name("DIR");

  RunOptions demo;
  auto* demoCommand = app.add_subcommand("demo", "Play the built-in demo job");
  demoCommand->footer("Example:\n  vqprint demo -o demo.prn");
  demoCommand->add_option("-o,--output", demo.output, "where the job's bytes go")->required();
  demoCommand->add_option("--trace", demo.trace, "write the host-side events here");
  demoCommand->add_option("--plugin", demo.module, "the plug-in module to load");

  std::string dumpPath;
  vq::dump::DumpOptions dumpOptions;
  auto* dumpCommand = app.add_subcommand("dump", "List a printer stream one command per line");
  dumpCommand->footer("Example:\n  vqprint dump --offsets demo.prn");
  dumpCommand->add_option("stream", dumpPath, "the stream to list")->required();
  dumpCommand->add_flag("--data", dumpOptions.showData,
                        "show the bytes of data-carrying commands (raster rows, fonts, ...)");
  // The number reader takes "-1" and a count beyond its range as the largest count and "010"
  // as octal; a count is decimal digits, so that a mistyped one is named instead of obeyed.
  const CLI::Validator decimalCount(
      [](std::string& text) -> std::string {
        if (text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
          return "must be a count from 0 to 999999999 in decimal digits, not \"" + text + "\"";
        }
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return "";
      },
      "COUNT");
  dumpCommand
      ->add_option("--data-bytes", dumpOptions.maxDataBytes,
                   "how many bytes --data shows of each command (0: all)")
      ->default_val(dumpOptions.maxDataBytes)
      ->transform(decimalCount);
  dumpCommand->add_flag("--offsets", dumpOptions.showOffsets,
                        "start every line with the byte offset of its command");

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

  std::string settingsJob;
  std::string settingsModule;
  auto* settingsCommand = app.add_subcommand(
      "settings", "Print what a job runs with: its printer features and its devmodes");
  settingsCommand->add_option("job", settingsJob, "the job file (JSON, format 1)")->required();
  settingsCommand->add_option("--plugin", settingsModule, "the plug-in module to load");
  settingsCommand->footer("Example:\n  vqprint settings tests/jobs/default.json");

  std::string ppdOutput;
  auto* ppdCommand = app.add_subcommand("ppd", "Write the PPD that describes the printer to CUPS");
  ppdCommand->add_option("-o,--output", ppdOutput, "where the PPD goes")->required();
  ppdCommand->footer("Example:\n  vqprint ppd -o vq-color-laser.ppd");
  vq::tools::PrintCommandOptions print;
  auto* printCommand = vq::tools::AddPrintCommand(app, print);

  std::vector<std::string> helpTopic;
  auto* helpCommand = app.add_subcommand("help", "Show the usage of a command");
  helpCommand->add_option("command", helpTopic, "the command (\"devmode show\": two words)");
  helpCommand->footer("Example:\n  vqprint help dump");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    // A first word that is no command is named as such, rather than as a missing command.
    std::string commands;
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) {
      commands += (commands.empty() ? "" : ", ") + sub->get_name();
      names.push_back(sub->get_name());
    }
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      if (word == "--plugin") {
        ++i;
        continue;
      }
      if (word.empty() || word[0] == '-') continue;
      if (std::find(names.begin(), names.end(), word) == names.end()) {
        std::fprintf(stderr, "vqprint: there is no command \"%s\"; the commands are %s\n",
                     word.c_str(), commands.c_str());
        return kExitBadJob;
      }
      break;
    }
    app.exit(e);
    return kExitBadJob;
  }

  if (helpCommand->parsed()) return ShowHelp(app, helpTopic);
  for (std::string* module :
       {&run.module, &demo.module, &defaults.module, &settingsModule, &print.module}) {
    if (module->empty()) *module = commonModule;
  }

  if (runCommand->parsed()) {
    return Guarded([&] {
      CheckOutputPaths(run);
      // The job's pages are read from the file as they are played.
      vq::host::JobFilePages job(run.job);
      return Play(
          job.job(), run, [&job](vq::host::Page& page) { return job.Next(page); }, job.size());
    });
  }
  if (demoCommand->parsed()) {
    return Guarded([&] {
      const vq::host::JobSpec job =
          vq::host::ParseJobText(vq::host::DemoJobText(), "demo", CurrentDirectory());
      CheckOutputPaths(demo);
      return Play(job, demo);
    });
  }
  if (settingsCommand->parsed()) {
    return Guarded([&] {
      return vq::tools::ShowJobSettings(
          settingsJob, settingsModule.empty() ? vq::host::DefaultModulePath() : settingsModule);
    });
  }
  if (ppdCommand->parsed()) return Guarded([&] { return WritePpd(ppdOutput); });

  if (printCommand->parsed()) return vq::tools::RunPrintCommand(print);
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
  return Guarded([&] { return Dump(dumpPath, dumpOptions); });
}
