#include "demojob.h"

namespace vq::host {

const std::string& DemoJobText() {
  static const std::string text = R"json({
  "format": 1,
  "printer": {"name": "VQ Color Laser 620", "port": "USB001"},
  "system": {
    "userName": "pat",
    "utcOffsetMinutes": 60,
    "uuids": ["6f1c2a4e-8b3d-4f7a-9c21-3e5d7b9a1c04", "0b7e4d2c-1a9f-4e6b-8d35-c2f1a7e9b360"]
  },
  "description": {
    "features": {
      "GraphicsMode": "VQGL2MODE",
      "VQColorMode": "COLOR_MODE",
      "VQPDLType": "PDL_PCL5",
      "VQPrinterCode": "VQRN620",
      "VQMaxResolution": "PDM_600DPI",
      "VQPJLEncoding": "UTF8",
      "VQJobAccounting": "VQJOBACCT_JOBACNT_TIMESTAMP",
      "TextAsBlack": "FALSE",
      "DuplexUnit": "INSTALLED",
      "JobRetention": "INSTALLED",
      "ManualDuplex": "INSTALLED"
    }
  },
  "job": {
    "id": 7,
    "document": "Quarterly report \"Q4\"/2026 \u2013 draft",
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
