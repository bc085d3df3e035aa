// What every engine test shares: a fresh machine, no driver and no observer at the start, and
// a leak check of the engine's objects and palettes at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddi/builders.h"
#include "environment.h"

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    vq::ResetEnvironment();
    objectsAtStart_ = vq::LiveEngineObjectCount();
    palettesAtStart_ = vq::LivePaletteCount();
    vq::SetEngineObserver([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    vq::RegisterDriverHooks(nullptr, 0, nullptr);
    vq::SetEngineObserver(nullptr);
    vq::SetDevicePalette(nullptr);
    EXPECT_EQ(vq::LiveEngineObjectCount(), objectsAtStart_) << "engine objects leaked";
    EXPECT_EQ(vq::LivePaletteCount(), palettesAtStart_) << "palettes leaked";
  }

  static POINTFIX Fix(double x, double y) { return {vq::ToFix(x), vq::ToFix(y)}; }

  std::vector<std::string> trace;

 private:
  size_t objectsAtStart_ = 0;
  size_t palettesAtStart_ = 0;
};

inline bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINTFIX& a, const POINTFIX& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const RECTL& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& out, const POINTFIX& p) {
  return out << "[" << p.x << "," << p.y << "]";
}
