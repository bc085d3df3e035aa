/*
 * Keeps a complete print job as JSON text and hands out a reference to it. The job names a
 * printer, its features and custom data, a devmode and the job's identity, then two pages of
 * calls. The first page holds an escape, a halftone pattern and a font command; the second fills,
 * strokes, paints, copies a bitmap and draws text.
 */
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
      "ManualDuplex": "INSTALLED",
      "ActualCustomRange": "215900_355600",
      "VQ_Graphics_ColorMap": "Vivid",
      "VQ_Text_Halftone": "Smooth"
    },
    "customData": "[F][VQToneWise][SF][VQ_Graphics_ColorMap][Vivid]][C:*o3W061][Normal]][C:*o3W000][/SF][SF][VQ_Text_Halftone][Smooth]][C:*t15J][/SF][/F][VQDither]1,2,255,64,128,192,32,96,160,224,16,48,80,112,144,176[/VQDither]"
  },
  "devmode": {"public": {"dmDuplex": 2}},
  "job": {
    "id": 7,
    "document": "Quarterly report \"Q4\"/2026 \u2013 draft",
    "user": "pat",
    "machine": "\\\\OFFICE-PC",
    "submitted": "2026-12-01T09:30:07Z"
  },
  "pages": [
    {"calls": [
      {"call": "Escape", "escape": 8, "input": "13 00 00 00", "outputSize": 0},
      {"call": "HalftonePattern", "width": 4, "height": 4, "count": 1},
      {"call": "SendFontCmd", "template": "\u001b(s#V", "height": 200, "width": 120}
    ]},
    {"calls": [
      {"call": "FillPath", "path": "M600 600 L2400 600 L1500 2000 Z", "brush": "#cc0000",
       "options": "winding"},
      {"call": "StrokePath", "path": "M600 2400 C1200 1800 1800 3000 2400 2400",
       "brush": "#0033cc", "line": {"width": 12, "geometric": true, "join": "round",
                                    "cap": "round", "style": [60, 30]}},
      {"call": "Paint", "brush": {"hatch": "diagcross", "colour": "#008000"},
       "clip": {"rects": [[600, 3000, 1400, 3800], [1600, 3000, 2400, 3800]]}},
      {"call": "CopyBits", "target": [3000, 600, 3004, 604],
       "source": {"width": 4, "height": 4, "format": "8bpp",
                  "palette": ["#000000", "#ff0000", "#00ff00", "#0000ff"],
                  "rows": ["00010203", "01020300", "02030001", "03000102"]}},
      {"call": "TextOut", "text": "Quarterly report", "origin": [600, 4400],
       "font": {"face": "DejaVu Sans", "height": 120}}
    ]}
  ]
}
)json";
  // The string is built on the first call and shared by later ones, so callers may keep the
  // reference while the program runs.
  return text;
}

}  // namespace vq::host
