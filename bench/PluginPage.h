// A colour vector page of the host with the plug-in enabled on it, for the benchmarks that time
// the plug-in's own drawing hooks against the host's spool stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PluginIdentity.h"
#include "core/RenderPdev.h"
#include "device.h"
#include "entry/ComServer.h"
#include "environment.h"
#include "jobspec.h"
#include "settings/RenderDevmode.h"
#include "trace.h"

namespace bench {

// Builds a host device and runs the plug-in's start-up against it, so that a benchmark can draw on
// surface() and read the output back from spool(). The constructor gets the plug-in through its
// class factory, hands it the device's services, then enables its PDEV on the device. A step that
// fails returns early and leaves ready() false, so callers check that before drawing.
class PluginPage {
 public:
  PluginPage() {
    vq::ResetEnvironment();
    device_ = std::make_unique<vq::host::HostDevice>(job_, trace_);
    // Every setting but the colour mode stays zero.
    std::vector<std::uint8_t> devmode(vq::kRenderDevmodeSize, 0);
    vq::SetDevmodeInt32<vq::devmode::kColorMode>(devmode.data(), vq::kColorModeColour);
    device_->SetPrivateDevmode(devmode);
    IClassFactory* factory = nullptr;
    DllGetClassObject(vq::kRenderPluginClassId, IID_IClassFactory,
                      reinterpret_cast<void**>(&factory));
    if (factory == nullptr) return;
    factory->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&plugin_));
    factory->Release();
    if (plugin_ == nullptr) return;
    plugin_->PublishDriverInterface(device_->services());
    PDEVOEM pdev = nullptr;
    std::u16string name = u"VQ Color Laser";
    if (plugin_->EnablePDEV(devobj(), name.data(), 0, nullptr, sizeof(GDIINFO), &device_->gdiInfo(),
                            sizeof(DEVINFO), &device_->devInfo(), device_->hostFunctions(),
                            &pdev) != S_OK) {
      return;
    }
    devobj()->pPublicDM->dmPrintQuality = 600;
    vq::PdevOf(devobj())->vectorEnabled = 1;
    ready_ = true;
  }
  ~PluginPage() {
    // This body runs before the members are destroyed, so device_ still exists while the plug-in
    // is disabled on it.
    if (plugin_ != nullptr) {
      plugin_->DisablePDEV(devobj());
      plugin_->Release();
    }
  }
  PluginPage(const PluginPage&) = delete;
  PluginPage& operator=(const PluginPage&) = delete;

  bool ready() const { return ready_; }
  DEVOBJ* devobj() { return device_->devobj(); }
  SURFOBJ* surface() { return device_->surface(); }
  vq::host::SpoolStream& spool() { return device_->spool(); }

 private:
  vq::host::JobSpec job_;
  vq::host::Trace trace_;
  // Built from job_ and trace_, so it is declared after them and destroyed before them.
  std::unique_ptr<vq::host::HostDevice> device_;
  IPrintOemUni* plugin_ = nullptr;
  bool ready_ = false;
};

}  // namespace bench
