// The stream dump reader: turns a printer job (universal exit, PJL, PCL 5, VQ-GL/2) into an
// annotated listing, one command per line, for `vqprint dump` and for tests that compare
// output as a listing.
//
// Listing form. Every line but the fault line is
//
//   TAG   COMMAND               NOTE
//
// TAG is one of the kinds below, padded to 6 columns. COMMAND is the command in escaped form:
// the byte ESC is written "ESC", a backslash "\\", other bytes outside 0x20..0x7E "\xNN"
// (two lower-case hex digits). NOTE, when there is one, starts in column 28 (0-based), or
// two blanks after a COMMAND of 20 characters or more. Lines never carry absolute offsets or
// trailing blanks, so an inserted byte changes only the lines it touches (showOffsets adds
// an offset column in front, for looking bytes up). For example:
//
//   UEL   ESC%-12345X           universal exit
//   PJL   @PJL ENTER LANGUAGE=PCL\r\n  enter language
//   PCL   ESC&l1O               orientation: landscape
//   PCL   ESC*b12W              transfer raster row, method 0 (unencoded), 12 bytes
//   LANG  ESC%1B                enter VQ-GL/2
//   GL    LB"DRAFT"\x03;        label
//
// The kinds:
//
//   UEL    ESC%-12345X            universal exit; the printer then reads PJL
//   PJL    @PJL SET COPIES=1\r\n  one PJL line with its line end ("\r\n" or "\n"); text after
//                                 a universal exit that is not "@PJL" goes to PCL, and so does
//                                 everything after "@PJL ENTER LANGUAGE" (NOTE "enter
//                                 language")
//   PCL    ESC&l1O                one PCL escape: a combined form ("ESC&l1o0E") is split into
//                                 its single commands, each with its upper-case parameter
//                                 character ("ESC&l1O", "ESC&l0E"); NOTE names the command,
//                                 "?" when unknown. A form that ends on a lower-case parameter
//                                 character keeps it ("ESC&l0o") and NOTE says "unterminated".
//                                 Data-carrying commands (parameter W, ESC*b#V, ESC&p#X) add
//                                 ", N bytes" and, with showData, ": " and the first
//                                 maxDataBytes in hex ("06 82 00"), " ..." when there are more.
//                                 Values users look up follow the name: "page size: A4",
//                                 "orientation: landscape", "simplex/duplex: long edge",
//                                 "compression method: delta row", "start raster graphics:
//                                 at the cursor", "character code: 'A'" ("unknown" for a code
//                                 without a name).
//                                 A raster row names the method it is read with, the last
//                                 ESC*b#M until ESC*rC or a reset: "transfer raster row,
//                                 method 2 (PackBits), 12 bytes". A font header names its
//                                 format and symbol set, a character its class (and a
//                                 TrueType one its glyph) or "continuation"; a count
//                                 that does not match what the data says gets a remark in
//                                 parentheses after the count ("(its segments run past the
//                                 byte count)"), and the listing goes on.
//   TEXT   "Hello"                a run of printable PCL text (0x20..0x7E and 0x80..0xFF),
//                                 quoted; '"' is written \" and bytes from 0x80 as \xNN.
//                                 Printed with a font (chosen by ID) that was downloaded with
//                                 the symbol set 1023X, whose codes stand for glyphs and no
//                                 character: "codes 33 34", NOTE "glyphs of font 1001"; its
//                                 characters' codes are numbers ("character code: 33").
//   CTRL   FF                     one control byte in PCL, by its short name, NOTE its long
//                                 name ("form feed"); an unnamed one as \xNN, "control byte"
//   LANG   ESC%1B                 a language switch: ESC%#B enters VQ-GL/2, ESC%#A enters PCL
//   GL     PA10,20;               one VQ-GL/2 command: mnemonic and parameters as written, up to
//                                 its ";" (or the next mnemonic or escape), NOTE its name.
//                                 A label is LB, its text quoted, its terminator and the ";"
//                                 right after it: LB"TEXT"\x03; (ETX until DT sets another;
//                                 DT;, IN, DF, ESC E and a universal exit restore it).
//                                 PE parameters, letters included, run to ";".
//                                 Bytes between commands that begin no mnemonic (stray ";",
//                                 blanks) are one GL line with NOTE "between commands".
//
// Escapes inside VQ-GL/2 are listed as PCL; ESC E there is a reset that returns to PCL.
//
// A truncated or malformed stream is listed as far as it goes, then one last line
//
//   FAULT at offset N: what
//
// where N is the absolute offset of the fault: the start of the command that is cut short or
// whose data count does not fit, or the offending byte itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::dump {

struct DumpOptions {
  bool showData = false;
  size_t maxDataBytes = 32;  // 0: all of them
  // Starts every line with the absolute offset of its first byte, right-aligned in 8 columns
  // and two blanks ("      15  PCL   ESC&l0O"); the fault line with the offset of the fault.
  bool showOffsets = false;
};

struct DumpResult {
  std::vector<std::string> lines;
  bool complete = true;
  size_t faultOffset = 0;
  std::string fault;
};

// Lists `size` bytes at `data`. Never reads outside them; a malformed stream is reported in
// the result, not thrown. Time and memory grow linearly with the stream.
DumpResult DumpStream(const std::uint8_t* data, size_t size, const DumpOptions& options = {});

// The lines joined with "\n", ending with one ("" for no lines).
std::string DumpText(const DumpResult& result);

}  // namespace vq::dump
