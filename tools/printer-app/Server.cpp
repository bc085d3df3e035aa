/*
 * Reads the server's command options into settings and builds a ready PAPPL system from them.
 * CreateSystem calls ReadServerSettings first and stops on its error text, then creates the
 * system, adds listeners, and registers the driver, callbacks and PDF filter before loading the
 * saved state. The settings live in a static object because the save callback keeps using the
 * state file path after CreateSystem returns.
 */
#include "printer-app/Server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "printer-app/Driver.h"

namespace vq::printerapp {
namespace {

// A missing option and one given with an empty value both come back as an empty string, so callers
// treat them alike as not set.
std::string Option(int numOptions, cups_option_t* options, const char* name) {
  const char* value = cupsGetOption(name, numOptions, options);
  return value != nullptr ? value : "";
}

// PAPPL's places for a state file: the snap's common directory, the user's configuration
// directory, or /var/lib for root.
std::string DefaultStateFile() {
  const std::string file = std::string(kAppName) + ".state";
  // Tested before the root check, so a snap running as root still writes to its own directory.
  // Here and below, a variable that is empty or holds a relative path is passed over.
  if (const char* snap = std::getenv("SNAP_COMMON"); snap != nullptr && *snap == '/') {
    return std::string(snap) + "/" + file;
  }
  if (getuid() == 0) return "/var/lib/" + file;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::string(config) + "/" + file;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    const std::string dir = std::string(home) + "/.config";
    // An existing directory just makes the call fail, so its result is not looked at. Mode 0700
    // keeps a newly made one private to the user.
    mkdir(dir.c_str(), 0700);
    return dir + "/" + file;
  }
  return "/tmp/" + file;
}

bool SaveState(pappl_system_t* system, void* data) {
  return papplSystemSaveState(system, static_cast<const std::string*>(data)->c_str());
}

}  // namespace

// Stops at the first bad option and returns with the error set and the later fields at their
// defaults, so the caller must test the error before using anything else. The state directory may
// already have been created by then.
ServerSettings ReadServerSettings(int numOptions, cups_option_t* options) {
  ServerSettings settings;
  const std::string stateDir = Option(numOptions, options, "state-directory");
  if (!stateDir.empty()) {
    if (stateDir.front() != '/') {
      settings.error = "the state directory must be an absolute path";
      return settings;
    }
    mkdir(stateDir.c_str(), 0700);
    settings.stateFile = stateDir + "/" + kAppName + ".state";
    settings.spoolDir = stateDir + "/spool";
  } else {
    settings.stateFile = DefaultStateFile();
  }
  // Read after the state directory so that an explicit spool directory replaces the one derived
  // from it.
  if (const std::string spool = Option(numOptions, options, "spool-directory"); !spool.empty()) {
    settings.spoolDir = spool;
  }
  settings.logFile = Option(numOptions, options, "log-file");

  const std::string level = Option(numOptions, options, "log-level");
  // The level stays at its default and only a flag is set, because there is no system yet to log
  // through; CreateSystem writes the warning once there is one.
  if (level == "debug") {
    settings.debugRefused = true;
  } else if (level == "warn") {
    settings.logLevel = PAPPL_LOGLEVEL_WARN;
  } else if (level == "error") {
    settings.logLevel = PAPPL_LOGLEVEL_ERROR;
  } else if (level == "fatal") {
    settings.logLevel = PAPPL_LOGLEVEL_FATAL;
  } else if (!level.empty() && level != "info") {
    settings.error = "the log level must be info, warn, error or fatal";
    return settings;
  }

  const std::string port = Option(numOptions, options, "server-port");
  if (port.empty()) {
    // Gives users on one host different ports in most cases: user id 1001 gets 8001 and 501 gets
    // 8501. Ids that differ by a multiple of 1000 share a port.
    settings.port = 8000 + static_cast<int>(getuid() % 1000);
  } else {
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // Rejects text with no leading number, trailing characters as in 80x, and values out of range.
    // A number too large for long is also caught, since strtol then returns the largest long.
    if (end == port.c_str() || *end != '\0' || value < 1 || value > 65535) {
      settings.error = "the server port must be a number from 1 to 65535";
      return settings;
    }
    settings.port = static_cast<int>(value);
  }
  settings.listenHost = Option(numOptions, options, "listen-hostname");
  return settings;
}

pappl_system_t* CreateSystem(int numOptions, cups_option_t* options, void* data) {
  // Must outlive this call, as SaveState is handed the address of its stateFile. A second call
  // would overwrite the same object.
  static ServerSettings settings;
  settings = ReadServerSettings(numOptions, options);
  if (!settings.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", kAppName, settings.error.c_str());
    return nullptr;
  }
  // Creates one level only. The default spool directory works because ReadServerSettings has
  // already made its parent.
  if (!settings.spoolDir.empty()) mkdir(settings.spoolDir.c_str(), 0700);

  pappl_system_t* system =
      papplSystemCreate(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE,
                        "VQ Printer Application", settings.port, "_print,_universal",
                        settings.spoolDir.empty() ? nullptr : settings.spoolDir.c_str(),
                        settings.logFile.empty() ? nullptr : settings.logFile.c_str(),
                        settings.logLevel, nullptr, false);
  if (system == nullptr) return nullptr;
  if (settings.debugRefused) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "Debug logging is not offered: it would list the hold keys of jobs; logging at info.");
  }
  // From here on a failure has to delete the system before returning null, since the caller gets
  // no pointer to free.
  if (!papplSystemAddListeners(
          system, settings.listenHost.empty() ? nullptr : settings.listenHost.c_str())) {
    papplSystemDelete(system);
    return nullptr;
  }

  static pappl_pr_driver_t drivers[] = {
      {kDriverName, kDriverDescription, kDeviceId, nullptr},
  };
  papplSystemSetPrinterDrivers(system, 1, drivers, AutoAdd, PrinterCreated, DriverCallback, data);
  // PAPPL's web pages need a footer: without one they fail on their last line.
  papplSystemSetFooterHTML(system, "VQ colour laser printers, driverless.");
  papplSystemSetEventCallback(system, JobEvent, nullptr);
  papplSystemAddMIMEFilter(system, "application/pdf", kPrinterFormat, PrintPdf, data);
  pappl_version_t version{};
  std::snprintf(version.name, sizeof version.name, "vqrender");
  std::snprintf(version.sversion, sizeof version.sversion, "%s", VQ_VERSION);
  papplSystemSetVersions(system, 1, &version);

  // Loading recreates the saved printers through the driver callback, so the drivers must be set
  // by now. The save callback comes after it, so that it cannot run while the state is still being
  // read.
  papplSystemLoadState(system, settings.stateFile.c_str());
  papplSystemSetSaveCallback(system, SaveState, &settings.stateFile);
  return system;
}

}  // namespace vq::printerapp
