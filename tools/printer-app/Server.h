// The printer application's system: where it keeps its state and spool files, where it listens
// and logs, from the options of `vqrender-printer-app server -o NAME=VALUE`.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace vq::printerapp {

inline constexpr char kAppName[] = "vqrender-printer-app";

struct ServerSettings {
  std::string stateFile;  // the printers and the system's settings
  std::string spoolDir;   // empty: PAPPL's own choice
  std::string logFile;    // empty: PAPPL's own choice; "-" for standard error
  pappl_loglevel_t logLevel = PAPPL_LOGLEVEL_INFO;
  bool debugRefused = false;  // debug was asked for and refused
  int port = 0;
  std::string listenHost;  // empty: every address
  std::string error;       // empty, or why the options cannot be used
};

// Reads the options: "state-directory" (the state file and, unless "spool-directory" names
// another, the spool directory beneath it; by default PAPPL's places for a state file),
// "server-port" (by default 8000 plus the user id modulo 1000, as PAPPL has it),
// "listen-hostname", "log-file" and "log-level". PAPPL's debug level lists every attribute of
// every request, hold keys included, so it is refused: the log stays at "info" at most.
ServerSettings ReadServerSettings(int numOptions, cups_option_t* options);

// papplMainloop's system callback; `data` is the driver's Context.
pappl_system_t* CreateSystem(int numOptions, cups_option_t* options, void* data);

}  // namespace vq::printerapp
