// What the printed-page tests share: a job played into its stream, and a printed box checked
// against where it should be.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/PclInterpreter.h"
#include "jobfile.h"
#include "player.h"

namespace vq::host {

// The stream of a job given as job-file text, played through the plug-in module.
inline std::string PlayToStream(const std::string& text) {
  const JobOutput output = PlayJob(ParseJobText(text, "job.json", "."), VQ_PLUGIN_MODULE);
  const auto& bytes = output.stream.bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Every edge of what printed within a sheet pixel of where it should be.
inline void ExpectWithinAPixel(const vq::testing::Box& found, const vq::testing::Box& expected) {
  EXPECT_FALSE(found.Empty()) << "nothing printed near " << expected;
  EXPECT_NEAR(found.left, expected.left, 1) << found << " for " << expected;
  EXPECT_NEAR(found.top, expected.top, 1) << found << " for " << expected;
  EXPECT_NEAR(found.right, expected.right, 1) << found << " for " << expected;
  EXPECT_NEAR(found.bottom, expected.bottom, 1) << found << " for " << expected;
}

}  // namespace vq::host
