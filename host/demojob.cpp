#include "demojob.h"

namespace vq::host {

const std::string& DemoJobText() {
  static const std::string text = R"json({
  "format": 1,
  "printer": {"name": "VQ Color Laser 620", "port": "USB001"},
  "system": {"userName": "pat", "utcOffsetMinutes": 60},
  "job": {
    "id": 7,
    "document": "Quarterly report",
    "user": "pat",
    "machine": "\\\\OFFICE-PC",
    "submitted": "2026-12-01T09:30:07Z"
  },
  "pages": [
    {"calls": [
      {"call": "Escape", "escape": 8, "input": "13 00 00 00", "outputSize": 0}
    ]},
    {"calls": []}
  ]
}
)json";
  return text;
}

}  // namespace vq::host
