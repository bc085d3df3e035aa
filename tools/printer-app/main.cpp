// vqrender-printer-app: the VQ printers as IPP Everywhere printers. PAPPL's main loop gives the
// commands (server, add, devices, drivers, jobs, submit, options, ...); the server's printers
// print PDF and raster documents through the host and the plug-in, as the CUPS filter does,
// and send the printer's bytes to the device each printer was added with.

#include <pappl/pappl.h>

#include "cups/ModulePath.h"
#include "printer-app/Driver.h"
#include "printer-app/Server.h"

// PAPPL's main loop parses the command line's options with libcups and never frees them, nor
// does the system free its footer. Under LeakSanitizer that would fail every run of every
// command, so the sanitizer is told they are the library's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:cupsAddOption\nleak:papplSystemSetFooterHTML\n";
}

int main(int argc, char** argv) {
  static vq::printerapp::Context context{vq::cups::ModulePath(VQ_MODULE_DIR)};
  pappl_pr_driver_t drivers[] = {
      {vq::printerapp::kDriverName, vq::printerapp::kDriverDescription, vq::printerapp::kDeviceId,
       nullptr},
  };
  return papplMainloop(argc, argv, VQ_VERSION, nullptr, 1, drivers, vq::printerapp::AutoAdd,
                       vq::printerapp::DriverCallback, nullptr, nullptr,
                       vq::printerapp::CreateSystem, nullptr, &context);
}
