// Small PDF documents written out object by object, so that a test says exactly what a page
// holds.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vq::input::testing {

struct PdfPageSource {
  std::string content;                   // the content stream
  std::string resources = "<< >>";       // the resource dictionary
  std::string mediaBox = "0 0 612 792";  // points
  int rotate = 0;
};

inline std::string Stream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A document of the pages. Objects 3 onwards are `objects`, so that resources name them as
// "3 0 R", "4 0 R", ...; the pages' own objects follow.
inline std::string PdfText(const std::vector<PdfPageSource>& pages,
                           const std::vector<std::string>& objects = {}) {
  std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  all.insert(all.end(), objects.begin(), objects.end());
  std::string kids;
  for (const PdfPageSource& page : pages) {
    const size_t pageNumber = all.size() + 1;
    kids += std::to_string(pageNumber) + " 0 R ";
    all.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox + "] /Rotate " +
                  std::to_string(page.rotate) + " /Resources " + page.resources + " /Contents " +
                  std::to_string(pageNumber + 1) + " 0 R >>");
    all.push_back(Stream("", page.content));
  }
  all[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string text = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < all.size(); ++i) {
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + all[i] + "\nendobj\n";
  }
  const size_t xref = text.size();
  text += "xref\n0 " + std::to_string(all.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    text += line;
  }
  text += "trailer\n<< /Size " + std::to_string(all.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file of the running test alone: ctest runs the tests side by side, and other builds'
// tests may run at the same time on the machine, so the process id is part of the name.
inline std::string ScratchPath(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : prefix) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + "pdf_test_" + std::to_string(getpid()) + "_" + prefix + "_" + name;
}

inline std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = ScratchPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string DejaVuSansFile() {
  return ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// A TrueType font embedded whole, for text in an embedded font (`font`, DejaVu Sans unless
// another file is given).
inline std::vector<std::string> EmbeddedFontObjects(int firstObject,
                                                    const std::string& font = DejaVuSansFile()) {
  const std::string n = std::to_string(firstObject + 1);
  return {
      "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
      "/Encoding /WinAnsiEncoding /FontDescriptor " +
          n + " 0 R >>",
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
      "1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 " +
          std::to_string(firstObject + 2) + " 0 R >>",
      Stream("/Length1 " + std::to_string(font.size()), font)};
}

}  // namespace vq::input::testing
