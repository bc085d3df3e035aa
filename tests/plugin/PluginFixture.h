// A device context of the host with the plug-in object created through the module's export
// and the host's services published to it.
#pragma once

#include <gtest/gtest.h>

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
#include "win32/heap.h"

namespace vq::test {

inline IPrintOemUni* CreatePlugin() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(DllGetClassObject(kRenderPluginClassId, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
            S_OK);
  if (factory == nullptr) return nullptr;
  IPrintOemUni* plugin = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&plugin)),
            S_OK);
  factory->Release();
  return plugin;
}

// A private devmode record of the size the plug-in reports, zero but for its colour mode.
inline std::vector<std::uint8_t> PrivateDevmode(std::int32_t colorMode) {
  std::vector<std::uint8_t> record(kRenderDevmodeSize, 0);
  SetDevmodeInt32<devmode::kColorMode>(record.data(), colorMode);
  return record;
}

class PluginTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetEnvironment();
    heapBlocksAtStart_ = LiveHeapBlocks();
    device_ = std::make_unique<host::HostDevice>(job_, trace_);
    device_->publicDevmode().dmOrientation = DMORIENT_PORTRAIT;
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeMonochrome));
    plugin_ = CreatePlugin();
    ASSERT_NE(plugin_, nullptr);
  }

  void TearDown() override {
    if (plugin_ != nullptr) {
      plugin_->DisablePDEV(devobj());
      plugin_->Release();
    }
    EXPECT_EQ(LiveHeapBlocks(), heapBlocksAtStart_) << "heap blocks left behind";
  }

  void Publish() { ASSERT_EQ(plugin_->PublishDriverInterface(device_->services()), S_OK); }

  // EnablePDEV as the host calls it, with the host's own functions.
  HRESULT Enable(DRVENABLEDATA* hostFunctions = nullptr) {
    PDEVOEM pdev = reinterpret_cast<PDEVOEM>(std::uintptr_t{1});
    const HRESULT hr = plugin_->EnablePDEV(
        devobj(), printerName_.data(), 0, nullptr, sizeof(GDIINFO), &device_->gdiInfo(),
        sizeof(DEVINFO), &device_->devInfo(),
        hostFunctions != nullptr ? hostFunctions : device_->hostFunctions(), &pdev);
    returnedPdev_ = pdev;
    return hr;
  }

  // Published and enabled, as every later call finds the device context.
  void PublishAndEnable() {
    Publish();
    ASSERT_EQ(Enable(), S_OK);
  }

  DEVOBJ* devobj() { return device_->devobj(); }
  RenderPdev* pdev() { return PdevOf(devobj()); }
  std::string Spool() const { return device_->spool().Text(); }

  host::JobSpec job_;
  host::Trace trace_;
  std::unique_ptr<host::HostDevice> device_;
  IPrintOemUni* plugin_ = nullptr;
  PDEVOEM returnedPdev_ = nullptr;
  std::u16string printerName_ = u"VQ Color Laser";
  size_t heapBlocksAtStart_ = 0;
};

}  // namespace vq::test
