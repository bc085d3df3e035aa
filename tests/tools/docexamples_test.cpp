// Every JSON example of the job-file documentation is read by the job-file reader, so that the
// documentation cannot drift from the format. A fence's words after "json" say what the example
// is when it is not a whole job file:
//   ```json              a job file
//   ```json members      members of the job object ("registry": {...})
//   ```json description  members of the description section ("options": {...})
//   ```json call         one call of a page
//   ```json image        an image value (the source of a CopyBits)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jobfile.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  int line = 0;      // the line of its opening fence
  std::string kind;  // the fence's words after "json"
  std::string text;
};

// The fenced blocks whose language is json; other fences are skipped whole.
std::vector<Example> JsonExamples(const std::string& markdown) {
  std::vector<Example> examples;
  std::istringstream lines(markdown);
  std::string line;
  int number = 0;
  bool inFence = false;
  bool isJson = false;
  Example current;
  while (std::getline(lines, line)) {
    ++number;
    if (line.rfind("```", 0) != 0) {
      if (inFence && isJson) current.text += line + "\n";
      continue;
    }
    if (inFence) {
      if (isJson) examples.push_back(current);
      inFence = false;
      continue;
    }
    inFence = true;
    const std::string info = line.substr(3);
    const std::string language = info.substr(0, info.find(' '));
    isJson = language == "json";
    current = Example{number, "", ""};
    if (isJson && info.size() > language.size()) current.kind = info.substr(language.size() + 1);
  }
  return examples;
}

// The example as a whole job file; empty for a kind this test does not know.
std::string AsJob(const Example& example) {
  if (example.kind.empty()) return example.text;
  if (example.kind == "members") return "{" + example.text + "}";
  if (example.kind == "description") return "{\"description\": {" + example.text + "}}";
  if (example.kind == "call") return "{\"pages\": [{\"calls\": [" + example.text + "]}]}";
  if (example.kind == "image") {
    return "{\"pages\": [{\"calls\": [{\"call\": \"CopyBits\", \"source\": " + example.text +
           "}]}]}";
  }
  return "";
}

// One pixel (200, 100, 0) at alpha 128: the picture every image file of the examples names.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63"
    "\x38\x91\xc2\xd0\x00\x00\x04\xd1\x01\xad\x5a\x62\x3d\x5d\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82",
    70);

TEST(DocExamples, EveryJsonExampleOfTheJobFormatIsReadAsAJob) {
  const std::string docPath = std::string(VQ_TEST_SOURCE_DIR) + "/../docs/job-format.md";
  std::ifstream in(docPath, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << docPath;
  std::ostringstream markdown;
  markdown << in.rdbuf();
  const std::vector<Example> examples = JsonExamples(markdown.str());
  // The document shows the empty job, the sections, every call kind and a complete example.
  ASSERT_GE(examples.size(), 20u);

  std::string folder = (fs::temp_directory_path() / "docexamples_test.XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  for (const char* name : {"logo.png", "photo.png", "icon.png", "shadow.png"}) {
    std::ofstream(fs::path(folder) / name, std::ios::binary) << kPng;
  }
  for (const Example& example : examples) {
    SCOPED_TRACE("job-format.md line " + std::to_string(example.line));
    const std::string job = AsJob(example);
    if (job.empty()) {
      ADD_FAILURE() << "unknown kind of example \"" << example.kind << "\"";
      continue;
    }
    try {
      vq::host::ParseJobText(job, "job-format.md", folder);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what() << "\n" << job;
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
