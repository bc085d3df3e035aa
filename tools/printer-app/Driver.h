// The printer application's driver of the VQ colour printer: the printer's IPP capabilities made
// from the default printer description and the option tables the PPD writer reads, and the
// job callbacks that print PDF and raster documents through the host and the plug-in.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace vq::printerapp {

inline constexpr char kDriverName[] = "vq-color-laser";
inline constexpr char kDriverDescription[] = "VQ Color Laser";
inline constexpr char kDeviceId[] = "MFG:VQ;MDL:Color Laser;CMD:PJL,PCL,HPGL2;CLS:PRINTER;";
// Printer-ready streams, which go to the device as they are.
inline constexpr char kPrinterFormat[] = "application/vnd.cups-pcl";

struct Context {
  std::string modulePath;  // the plug-in module the jobs are played with
};

// papplMainloop's and papplSystemSetPrinterDrivers' driver callback; `data` is the Context.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* driverData,
                    ipp_t** driverAttributes, void* data);

// The system's event callback: a new job's hold key is taken out of its attributes, so that no
// client that asks for them, nor the web interface, shows it; the job's printing takes it back.
void JobEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
              pappl_event_t event, void* data);

// Called for each printer made or loaded: its supplies.
void PrinterCreated(pappl_printer_t* printer, void* data);

// The driver for a device that says it is a VQ printer, or null.
const char* AutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                    void* data);

// The PDF filter, registered for application/pdf; `data` is the Context.
bool PrintPdf(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace vq::printerapp
