// The colour tags of the printer description: per kind of object, the commands that select
// its colour treatment.
#pragma once

#include "core/ColourTagNode.h"
#include "unidrv/printoem.h"

namespace vq {

// Reads the colour-tag block of the printer description's custom data ("[F][VQToneWise]" up
// to "[/F]") into the PDEV's list, one node per "[SF]" ... "[/SF]" pair, appended in order,
// and marks the tags loaded when the block is there. Each pair starts with the name of the
// printer feature it belongs to, "[family_objecttype_kind]", and lists a command for each
// option of that feature, "[option]][C:command]"; the node keeps the command of the option the
// printer has selected.
// Does nothing without the PDEV, the private devmode or the host's services.
void ReadColourTags(PDEVOBJ devobj) noexcept;

// Sends the colour tags of an object type ("Text", "Graphics", "Photos") unless that type's
// tags were the last ones sent, and records the type as the last one. The bytes go straight to
// the spool write of the device object's table.
void SendColourTags(PDEVOBJ devobj, PCWSTR objectType) noexcept;

// Frees every node of a list.
void FreeColourTagList(ColourTagNode* head) noexcept;

}  // namespace vq
