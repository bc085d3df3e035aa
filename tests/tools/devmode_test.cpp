// Stored private devmode records as vqprint shows them and as job files set their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode/DevmodeRecord.h"
#include "jobfile.h"
#include "player.h"
#include "settings/DevmodeFields.h"

namespace vq::tools {
namespace {

std::vector<std::uint8_t> DefaultRecord(const std::string& publicFields) {
  const auto job =
      host::ParseJobText(R"({"devmode": {"public": )" + publicFields + "}}", "test.json", ".");
  return host::DefaultPrivateDevmode(job, VQ_PLUGIN_MODULE);
}

// What `devmode show` prints of a record, given back to a job as its private fields, sets the
// same bytes: the two sides read and write every named field the same way.
TEST(DevmodeRecord, ShownNamedFieldsSetTheSameBytes) {
  const std::vector<std::uint8_t> record = DefaultRecord(R"({"dmColor": 1})");
  CheckDevmodeRecord("default", record);
  const nlohmann::ordered_json shown = DevmodeToJson(record);

  nlohmann::ordered_json named = nlohmann::ordered_json::object();
  for (const auto& field : kDevmodeFields) {
    if (field.name.empty() || IsSecretDevmodeField(field.name)) continue;
    named[std::string(field.name)] = shown.at(std::string(field.name));
  }
  const nlohmann::ordered_json document = {{"devmode", {{"private", named}}}};
  const host::JobSpec job = host::ParseJob(document, "shown.json", ".");
  std::vector<std::uint8_t> rebuilt(record.size(), 0);
  host::ApplyPrivateFields(job, DevmodeFieldResolver(), rebuilt);

  for (const auto& field : kDevmodeFields) {
    if (field.name.empty() || IsSecretDevmodeField(field.name)) continue;
    EXPECT_EQ(0, std::memcmp(record.data() + field.offset, rebuilt.data() + field.offset,
                             FieldBytes(field)))
        << field.name;
  }
}

// Everything `devmode show` prints, the fields known only by offset (a float among them) and
// the hidden hold key included, goes back into a job; over the record it came from it changes
// no byte, so the hold key stays what it was.
TEST(DevmodeRecord, WholeShownRecordGoesBackUnchanged) {
  std::vector<std::uint8_t> record = DefaultRecord("{}");
  const auto* pin = FindDevmodeField("pin");
  ASSERT_NE(pin, nullptr);
  const std::uint8_t key[4] = {42, 0, 0, 0};
  std::memcpy(record.data() + pin->offset, key, sizeof key);
  const float scale = 0.75f;
  std::memcpy(record.data() + devmode::kUi1816, &scale, sizeof scale);

  const nlohmann::ordered_json document = {{"devmode", {{"private", DevmodeToJson(record)}}}};
  const host::JobSpec job = host::ParseJob(document, "shown.json", ".");
  std::vector<std::uint8_t> rebuilt = record;
  host::ApplyPrivateFields(job, DevmodeFieldResolver(), rebuilt);
  EXPECT_EQ(rebuilt, record);
}

TEST(DevmodeRecord, NeverShowsTheHoldKey) {
  std::vector<std::uint8_t> record = DefaultRecord("{}");
  const auto* pin = FindDevmodeField("pin");
  ASSERT_NE(pin, nullptr);
  record[pin->offset] = 0x39;  // 4665
  record[pin->offset + 1] = 0x12;
  const nlohmann::ordered_json shown = DevmodeToJson(record);
  EXPECT_EQ(shown.at("pin"), kHiddenValue);
  EXPECT_EQ(shown.dump().find("4665"), std::string::npos);
}

TEST(DevmodeRecord, RefusesWhatIsNotARecord) {
  std::vector<std::uint8_t> record = DefaultRecord("{}");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  std::vector<std::uint8_t> wrongHeader = record;
  wrongHeader[0] = 0x10;  // 5984 is 0x1760
  std::vector<std::uint8_t> wrongSignature = record;
  wrongSignature[4] ^= 0xFF;
  const Case cases[] = {
      {"short file", std::vector<std::uint8_t>(record.begin(), record.begin() + 100),
       "x: not a private devmode: 100 bytes, a record has 5984"},
      {"another size in the header", wrongHeader,
       "x: not a private devmode: its header gives a size of 5904 bytes, a record has 5984"},
      {"another signature", wrongSignature,
       "x: not a private devmode: its signature is 0x565155B6, the plug-in's is 0x56515549"},
  };
  for (const auto& c : cases) {
    try {
      CheckDevmodeRecord("x", c.bytes);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST(DevmodeRecord, JobFieldsThatDoNotSuitTheirFieldAreNamed) {
  struct Case {
    const char* fields;
    const char* message;
  };
  const Case cases[] = {
      {R"({"watermarkText": 5})", "job.json: devmode.private.watermarkText: this field holds text"},
      {R"({"colorMode": "two"})",
       "job.json: devmode.private.colorMode: this field holds numbers, not text"},
      {R"({"savedOrientation": 70000})",
       "job.json: devmode.private.savedOrientation: a 16-bit field takes -32768 to 65535"},
      {R"({"noSuchField": 1})",
       "job.json: devmode.private.noSuchField: unknown private devmode field"},
  };
  for (const auto& c : cases) {
    const auto job = host::ParseJobText(
        std::string(R"({"devmode": {"private": )") + c.fields + "}}", "job.json", ".");
    std::vector<std::uint8_t> record(kRenderDevmodeSize, 0);
    try {
      host::ApplyPrivateFields(job, DevmodeFieldResolver(), record);
      ADD_FAILURE() << c.fields << ": accepted";
    } catch (const host::JobFileError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace vq::tools
