#include "devicecmd/ColourTags.h"

#include "win32/heap.h"

namespace vq {

void ReadColourTags(PDEVOBJ) noexcept {}

void FreeColourTagList(ColourTagNode* head) noexcept {
  while (head != nullptr) {
    ColourTagNode* next = head->next;
    LocalFree(head);
    head = next;
  }
}

}  // namespace vq
