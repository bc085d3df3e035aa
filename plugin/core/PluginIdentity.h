// Who the plug-in is to the host: its class id, signature and version.
#pragma once

#include "com/unknown.h"

namespace vq {

// The class id the printer's installation registers for the rendering plug-in.
inline constexpr CLSID kRenderPluginClassId = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// 'V', 'Q', 'U', 'I' with V in the most significant byte; the private devmode header carries
// the same value, so a record is recognised as ours wherever it travels.
inline constexpr DWORD kPluginSignature = 0x56515549;
static_assert(kPluginSignature ==
              ((DWORD{'V'} << 24) | (DWORD{'Q'} << 16) | (DWORD{'U'} << 8) | DWORD{'I'}));

// Also the layout version of the private devmode.
inline constexpr DWORD kPluginVersion = 0x0011000B;

}  // namespace vq
