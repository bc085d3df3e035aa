// Settings that the printer's installation keeps in the spooler's printer data and in the
// registry: paper and media that duplex only by hand, paper without alternate letterhead mode,
// borderless forms and the per-user presets of a restricted user.
#pragma once

#include "core/RenderPdev.h"
#include "unidrv/devmode.h"

namespace vq {

// May switch a duplex job to manual duplex because of its paper (the private devmode's
// manualDuplexSetting and the PDEV's manualDuplexActive become 1).
void ApplyFormDuplexLimits(RenderPdev* pdev, void* privateDevmode, const DEVMODEW* publicDevmode,
                           HANDLE printer) noexcept;
// May switch a duplex job to manual duplex because of its media.
void ApplyMediaDuplexLimits(RenderPdev* pdev, void* privateDevmode, const DEVMODEW* publicDevmode,
                            HANDLE printer) noexcept;
// May turn the PDEV's alternateLetterhead off for the job's paper.
void ApplyLetterheadFormLimits(RenderPdev* pdev, const DEVMODEW* publicDevmode,
                               HANDLE printer) noexcept;

// Whether the form (a devmode's dmFormName: at most `maxUnits` units, not necessarily
// terminated) is listed as borderless. An empty name is no form. The list's key is created when
// it is missing.
bool IsBorderlessForm(const WCHAR* formName, size_t maxUnits = CCHFORMNAME) noexcept;

// Reads a per-user preset value of the restricted user that the printer data names, creating
// it with the single byte 0x01 on first use. On success `*value` is a block of the local heap
// (the caller frees it with LocalFree) holding `*size` bytes; on failure it is null and `*size`
// is 0.
bool ReadUserPresetValue(HANDLE printer, PCWSTR valueName, BYTE** value, DWORD* size) noexcept;

}  // namespace vq
