// A device context of the host for the fuzz targets: a fresh machine, the plug-in object made
// through the module's export, the host's services published to it and, when asked, enabled.
// Tearing it down checks that the input left no heap block and no registry key behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/PluginIdentity.h"
#include "device.h"
#include "entry/ComServer.h"
#include "environment.h"
#include "jobfile.h"
#include "jobspec.h"
#include "settings/RenderDevmode.h"
#include "trace.h"
#include "win32/heap.h"
#include "win32/registry.h"

namespace vq::fuzz {

// Stops the run as a finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// Reads the input from its front: small numbers that steer the harness, then the rest.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Uint32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{Byte()} << (8 * i);
    return value;
  }
  // The rest of the input, in a buffer of exactly its size so that the sanitizer sees a read
  // past its end.
  std::vector<std::uint8_t> Rest() {
    std::vector<std::uint8_t> rest(data_ + at_, data_ + size_);
    at_ = size_;
    return rest;
  }
  std::string RestText() {
    std::string rest(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FuzzDevice {
 public:
  FuzzDevice() {
    ResetEnvironment();
    heapBlocksAtStart_ = LiveHeapBlocks();
    keysAtStart_ = OpenRegistryKeys();
    job_.description = host::DefaultPrinterDescription();
    job_.devmode.publicDevmode = host::DefaultPublicDevmode("VQ Color Laser");
  }

  ~FuzzDevice() {
    if (plugin_ != nullptr) {
      if (enabled_) plugin_->DisablePDEV(devobj());
      plugin_->Release();
    }
    device_.reset();
    if (LiveHeapBlocks() != heapBlocksAtStart_) Finding("heap blocks left behind");
    if (OpenRegistryKeys() != keysAtStart_) Finding("registry keys left open");
  }

  FuzzDevice(const FuzzDevice&) = delete;
  FuzzDevice& operator=(const FuzzDevice&) = delete;

  // The job the device plays; change it before Create.
  host::JobSpec& job() { return job_; }

  // The host's device with the plug-in object, its services published.
  void Create(std::int32_t colorMode) {
    device_ = std::make_unique<host::HostDevice>(job_, trace_);
    device_->publicDevmode() = job_.devmode.publicDevmode;
    std::vector<std::uint8_t> record(kRenderDevmodeSize, 0);
    SetDevmodeInt32<devmode::kColorMode>(record.data(), colorMode);
    device_->SetPrivateDevmode(std::move(record));
    device_->ComputeDeviceInfo();

    IClassFactory* factory = nullptr;
    if (DllGetClassObject(kRenderPluginClassId, IID_IClassFactory,
                          reinterpret_cast<void**>(&factory)) != S_OK) {
      Finding("no class factory");
    }
    const HRESULT made =
        factory->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&plugin_));
    factory->Release();
    if (made != S_OK) Finding("no plug-in object");
    if (plugin_->PublishDriverInterface(device_->services()) != S_OK) Finding("not published");
  }

  // EnablePDEV as the host calls it; false when the plug-in refused.
  bool Enable() {
    PDEVOEM pdev = nullptr;
    std::u16string printer = u"VQ Color Laser";
    enabled_ = plugin_->EnablePDEV(devobj(), printer.data(), 0, nullptr, sizeof(GDIINFO),
                                   &device_->gdiInfo(), sizeof(DEVINFO), &device_->devInfo(),
                                   device_->hostFunctions(), &pdev) == S_OK;
    return enabled_;
  }

  IPrintOemUni* plugin() { return plugin_; }
  host::HostDevice& device() { return *device_; }
  DEVOBJ* devobj() { return device_->devobj(); }

 private:
  host::JobSpec job_;
  host::Trace trace_;
  std::unique_ptr<host::HostDevice> device_;
  IPrintOemUni* plugin_ = nullptr;
  bool enabled_ = false;
  size_t heapBlocksAtStart_ = 0;
  size_t keysAtStart_ = 0;
};

}  // namespace vq::fuzz
