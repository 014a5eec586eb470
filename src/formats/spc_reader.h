#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/vendor_file.h"

namespace specrange {

// The Galactic SPC reader: a pure codec over the whole file's bytes. It reads the new format in
// both byte orders (version byte 0x4B little-endian, 0x4C big-endian) and the old one (0x4D,
// its 32-bit integers stored with their 16-bit halves swapped); Y as float32 or as 32- or
// 16-bit integers scaled by a power of two; X on the even grid of the header, as one shared
// array (TXVALS) or as an array of each subfile's own (TXYXYS); several subfiles; the log
// block's KEY=VALUE lines as metadata.
//
// Every count is checked against the bytes the file holds before anything is allocated for it.
// Damage to the data is the problem (one line naming the field); damage to what only describes
// them (the log block, the subfile directory) is a warning, and the data are read.
//
// Which subfiles the table holds: --block K takes subfile K (1, 2, ... in stored order);
// otherwise every subfile, in stored order, where they share one grid, and where they do not,
// the problem lists their grids.
VendorContent readSpc(std::string_view bytes, const VendorRequest& request);

// Whether the bytes are Galactic SPC as far as the first bytes and the file's size tell: the
// version byte, and a header whose counts fit in `fileSize` bytes. `head` is the first 512
// bytes or the whole file where it is shorter.
bool looksLikeSpc(std::string_view head, std::int64_t fileSize);

// Why a file named as SPC (or any file beginning like an OLE2 compound document) is not
// Galactic SPC, or "" when it may be: what it is instead, in one line.
std::string notSpcReason(std::string_view head, std::string_view fileName);

// Whether a file's name ends in .spc (any letter case).
bool namedLikeSpc(std::string_view fileName);

}  // namespace specrange
