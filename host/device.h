// The host's side of one device context: the device object with its service table, the
// driver-services interface the host publishes, the devmodes, the device description the host
// computes for EnablePDEV, the host's own drawing functions, and the spool stream.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "jobspec.h"
#include "printerstate/PrinterState.h"
#include "spool.h"
#include "trace.h"
#include "unidrv/printoem.h"

namespace vq::host {

class HostDevice {
 public:
  // The device keeps references to the job and the trace; both must outlive it.
  HostDevice(const JobSpec& job, Trace& trace);
  ~HostDevice();
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;

  // The device object every plug-in call receives. Its hEngine leads back to this device;
  // pOEMDM is null until SetPrivateDevmode.
  DEVOBJ* devobj() { return &devobj_; }
  // The page surface; its dhpdev is the device object.
  SURFOBJ* surface() { return &surface_; }
  // The interface the host publishes to the plug-in object (the device holds one reference;
  // QueryInterface for IID_IPrintOemDriverUni or IID_IUnknown answers it).
  IPrintOemDriverUni* services() { return services_; }
  DRVPROCS* procs() { return &procs_; }

  SpoolStream& spool() { return spool_; }
  // Sends what the spool holds on to `sink`, the printer's state read from it first.
  void SendSpool(const SpoolSink& sink);
  Trace& trace() { return trace_; }
  // The printer's state as the spool has left it, followed across the job's pages.
  PrinterStateTracker& printerState() { return printerState_; }
  const JobSpec& job() const { return *job_; }
  // The job as a reset of the device context has it (its paper's feature selections); `job`
  // must outlive the device or the next call.
  void UseJob(const JobSpec& job) { job_ = &job; }

  DEVMODEW& publicDevmode() { return publicDevmode_; }
  // The private devmode record the device object carries; an empty one detaches it.
  void SetPrivateDevmode(std::vector<std::uint8_t> record);
  std::vector<std::uint8_t>& privateDevmode() { return privateDevmode_; }

  // GDIINFO and DEVINFO computed from the printer description's resolution and margins and
  // the public devmode's paper.
  GDIINFO& gdiInfo() { return gdiInfo_; }
  DEVINFO& devInfo() { return devInfo_; }
  void ComputeDeviceInfo();

  // The host's own implementations of the 23 hookable functions, as handed to EnablePDEV.
  DRVENABLEDATA* hostFunctions() { return &hostFunctions_; }

  // Runs a command sequence of the printer description: literal bytes are written by the host,
  // callbacks go to `callbackHandler` (traced as "callback N" either way).
  void RunCommands(const std::vector<CommandItem>& items);
  std::function<void(DWORD callback, const std::vector<DWORD>& params)> callbackHandler;

  // The band loop: the host's NextBand reports (-1, -1) once `bandsPerPage` bands are done
  // (the description's bands, at least 1).
  int bandsPerPage = 1;
  int bandsDone = 0;

  // The halftone thresholds the plug-in's HalftonePattern method last built, which the host's
  // monochrome pages print with when the devmode asks for DMDITHER_USER.
  struct HalftonePatternData {
    std::vector<std::uint8_t> thresholds;
    DWORD width = 0;
    DWORD height = 0;
  } halftonePattern;

  // The page being played, counted from 1.
  LONG pageNumber = 0;
  // Whether the job's start has gone out: a document started again (after a reset of the
  // device context) sends only its document set-up.
  bool documentStarted = false;

  // Standard variables the host answers for the current font (SendFontCmd).
  LONG fontHeight = 0;
  LONG fontWidth = 0;
  // Whether the trace already says that TrueType fonts are downloaded for want of device fonts.
  bool fontSubstitutionNoted = false;

  // The device behind a device object or a surface the host made; null for anything else.
  static HostDevice* FromDevobj(const DEVOBJ* devobj);
  static HostDevice* FromSurface(const SURFOBJ* surface);

 private:
  const JobSpec* job_;
  Trace& trace_;
  SpoolStream spool_;
  PrinterStateTracker printerState_;
  DEVOBJ devobj_{};
  SURFOBJ surface_{};
  DRVPROCS procs_{};
  IPrintOemDriverUni* services_ = nullptr;
  DEVMODEW publicDevmode_{};
  std::vector<std::uint8_t> privateDevmode_;
  GDIINFO gdiInfo_{};
  DEVINFO devInfo_{};
  std::vector<DRVFN> hostFunctionTable_;
  DRVENABLEDATA hostFunctions_{};
};

}  // namespace vq::host
