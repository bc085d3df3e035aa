// A job from a real document describes the machine it runs on, from the system's release file,
// and keeps what its job document gives itself.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "thismachine.h"

namespace vq::host {
namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string Release(const std::string& text) {
  const std::string path = ::testing::TempDir() + "os-release-" + std::to_string(getpid());
  std::ofstream(path) << text;
  return path;
}

TEST(ThisMachine, TheReleaseFileNamesTheSystemAndItsVersion) {
  struct Case {
    const char* name;
    std::string release;
    std::string product;      // empty: none set
    int major, minor, build;  // -1: no version set
  };
  const Case cases[] = {
      {"quoted", "NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)", 12, 0, 0},
      {"single quotes, two parts", "PRETTY_NAME='Ubuntu 22.04.3 LTS'\nVERSION_ID=22.04\n",
       "Ubuntu 22.04.3 LTS", 22, 4, 0},
      // A quote or a control character could end the printer's comment line: they go.
      {"escaped quote", "PRETTY_NAME=\"Odd \\\"OS\\\"\tone\"\n", "Odd OSone", -1, 0, 0},
      {"rolling release", "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\n",
       "Debian GNU/Linux trixie/sid", -1, 0, 0},
      {"no version number", "PRETTY_NAME=X\nVERSION_ID=rolling\n", "X", -1, 0, 0},
      {"nothing", "", "", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    DescribeThisMachine(document, Release(c.release));
    if (c.product.empty()) {
      EXPECT_FALSE(document.contains("registry"));
    } else {
      EXPECT_EQ(document["registry"][kKey]["ProductName"]["sz"], c.product);
    }
    if (c.major < 0) {
      EXPECT_FALSE(document.contains("system"));
    } else {
      const auto& v = document["system"]["osVersion"];
      EXPECT_EQ(v["major"], c.major);
      EXPECT_EQ(v["minor"], c.minor);
      EXPECT_EQ(v["build"], c.build);
    }
  }
}

TEST(ThisMachine, WhatTheJobGivesItselfStays) {
  nlohmann::ordered_json document = {{"system", {{"osVersion", {{"major", 6}}}}},
                                     {"registry", {{kKey, {{"ProductName", {{"sz", "Given"}}}}}}}};
  DescribeThisMachine(document, Release("PRETTY_NAME=Other\nVERSION_ID=12\n"));
  EXPECT_EQ(document["registry"][kKey]["ProductName"]["sz"], "Given");
  EXPECT_EQ(document["system"]["osVersion"], (nlohmann::ordered_json{{"major", 6}}));
}

}  // namespace
}  // namespace vq::host
