// A fresh machine for each font test, and a check that every DC, font and text object the test
// made is gone at its end.
#pragma once

#include <gtest/gtest.h>

#include "environment.h"
#include "gdi/fonts.h"

class GdiLeakCheckedTest : public testing::Test {
 protected:
  void SetUp() override {
    vq::ResetEnvironment();
    liveAtStart_ = vq::LiveGdiObjectCount();
  }
  void TearDown() override { EXPECT_EQ(vq::LiveGdiObjectCount(), liveAtStart_); }

 private:
  size_t liveAtStart_ = 0;
};
