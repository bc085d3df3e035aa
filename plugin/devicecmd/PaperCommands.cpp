#include "devicecmd/PaperCommands.h"

namespace vq {

void WriteCustomPaper(PDEVOBJ) noexcept {}

void WriteMediaName(PDEVOBJ) noexcept {}

void WriteDuplex(PDEVOBJ) noexcept {}

}  // namespace vq
