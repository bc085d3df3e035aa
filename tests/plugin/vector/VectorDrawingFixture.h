// A colour device context at 600 dpi drawing in VQ-GL/2: the page setup already sent, the
// printer in VQ-GL/2, and the engine realizing brushes through the plug-in's hook.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "ddi/builders.h"
#include "plugin/PluginFixture.h"
#include "raster/BrushRealization.h"
#include "unidrv/printoem.h"
#include "vector/VectorSetup.h"

namespace vq::test {

class VectorDrawingTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    device_->publicDevmode().dmYResolution = 600;
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    PublishAndEnable();
    pdev()->vectorEnabled = 1;
    pdev()->currentRop = -1;
    const DRVFN realize{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&RealizeBrush)};
    RegisterDriverHooks(&realize, 1, device_->surface());
    objectsAtStart_ = LiveEngineObjectCount();
    StartPage();
  }
  void TearDown() override {
    RegisterDriverHooks(nullptr, 0, nullptr);
    PluginTest::TearDown();
  }
  // A new page whose setup has gone out: the pens, line and fill state are the defaults.
  void StartPage() {
    RequestPageVectorSetup(devobj());
    ASSERT_TRUE(RunPendingVectorSetup(devobj()));
    device_->spool().Clear();
    trace_.Clear();
  }
  std::string Written(const std::function<void()>& step) {
    device_->spool().Clear();
    step();
    return Spool();
  }
  SURFOBJ* surface() { return device_->surface(); }
  bool Traced(const std::string& line) const {
    for (const auto& l : trace_.lines()) {
      if (l == line) return true;
    }
    return false;
  }

  size_t objectsAtStart_ = 0;
};

inline POINTFIX Fix(double x, double y) { return {ToFix(x), ToFix(y)}; }

// One figure through the given points.
inline Path Figure(std::initializer_list<std::pair<double, double>> points, bool closed) {
  PathBuilder builder;
  bool first = true;
  for (const auto& [x, y] : points) {
    if (first) {
      builder.MoveTo(Fix(x, y));
    } else {
      builder.LineTo(Fix(x, y));
    }
    first = false;
  }
  if (closed) builder.CloseFigure();
  return builder.Build();
}

}  // namespace vq::test
