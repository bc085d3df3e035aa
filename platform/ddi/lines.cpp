// Line attributes and the engine's text conversion.
#include "ddi/builders.h"
#include "win32/text.h"

namespace vq {

VQ_EXPORT LineAttributes MakeCosmeticLine(LONG width) {
  LineAttributes line;
  line.attrs.fl = 0;
  line.attrs.iJoin = JOIN_ROUND;
  line.attrs.iEndCap = ENDCAP_ROUND;
  line.attrs.elWidth.l = width;
  return line;
}

VQ_EXPORT LineAttributes MakeGeometricLine(FLOAT width, ULONG join, ULONG endCap,
                                           FLOAT miterLimit) {
  LineAttributes line;
  line.attrs.fl = LA_GEOMETRIC;
  line.attrs.iJoin = join;
  line.attrs.iEndCap = endCap;
  line.attrs.elWidth.e = width;
  line.attrs.eMiterLimit = miterLimit;
  return line;
}

}  // namespace vq

VQ_EXPORT void EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                      ULONG* BytesInMultiByteString, PWSTR UnicodeString,
                                      ULONG BytesInUnicodeString) {
  ULONG written = 0;
  if (MultiByteString != nullptr && UnicodeString != nullptr) {
    try {
      const size_t units = BytesInUnicodeString / sizeof(WCHAR);
      // One character at a time (a surrogate pair is one), so that the output ends on a whole
      // character when the buffer is full.
      for (size_t i = 0; i < units;) {
        const bool pair = i + 1 < units && UnicodeString[i] >= 0xD800 &&
                          UnicodeString[i] <= 0xDBFF && UnicodeString[i + 1] >= 0xDC00 &&
                          UnicodeString[i + 1] <= 0xDFFF;
        const size_t length = pair ? 2 : 1;
        const std::string bytes =
            vq::Utf16ToCodePage(CP_ACP, std::u16string_view(UnicodeString + i, length));
        if (bytes.size() > MaxBytesInMultiByteString - written) break;
        for (char byte : bytes) MultiByteString[written++] = byte;
        i += length;
      }
    } catch (...) {
      // What was converted stands.
    }
  }
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = written;
}
