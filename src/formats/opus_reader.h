#pragma once

#include <cstdint>
#include <string_view>

#include "formats/vendor_file.h"

namespace specrange {

// The Bruker OPUS reader: a pure codec over the whole file's bytes. It walks the block
// directory (every entry checked to lie inside the file and clear of the header and the
// directory), pairs each data block with its data status block (NPT, FXV, LXV, CSF, DPF, DXU,
// DAT, TIM) and takes the sample name (SNM) as the title, else the file's name.
//
// The blocks it lists are the data blocks in directory order. The one it takes: --block K (as
// listed) or --block NAME (the last of that name); by default the last ratioed block
// (absorbance, transmittance, reflectance, ...), else the last sample single channel, else the
// first data block. Values are CSF x stored (float32 or int32), computed in double and rounded
// once; X runs from FXV to LXV over NPT points, and a block holding more values than NPT
// (padding) is cut at NPT. Series (3-D) blocks are listed but not read.
VendorContent readOpus(std::string_view bytes, const VendorRequest& request);

// Whether the bytes begin as an OPUS file: the magic and a directory that lies inside the
// file's `fileSize` bytes. `head` is at least the first 24 bytes where the file has them.
bool looksLikeOpus(std::string_view head, std::int64_t fileSize);

}  // namespace specrange
