#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace specrange {

// The JCAMP-DX writer: version 5.01 blocks of (X++(Y..Y)) tables, lines of at most 80
// characters, each beginning with the X of its first value, and no exponent inside a table
// (readers decode tables character by character, where E and e are digits).
//
// Plain (AFFN): a power-of-ten YFACTOR per spectrum and each value's shortest digits in fixed
// notation, checked to come back as the same single-precision number after YFACTOR x value
// (more digits where the shortest would not). Compressed (DIFDUP): whole numbers at a
// power-of-ten YFACTOR of at most 1e-7 of the spectrum's largest magnitude, as differences
// with repeats, and the Y-check line after the last difference. Non-finite values are '?'.

enum class JcampForm { plain, compressed };

// The units as unit names (units.h), empty where none is known: then ##XUNITS and ##YUNITS say
// ARBITRARY UNITS, and ##DATA TYPE, unless given, is the one the x unit tells (SPECTRUM where
// it tells none), so that no file claims what its source never stated.
struct JcampLabels {
  std::string dataType;
  std::string xUnits;
  std::string yUnits;
};

struct JcampBlockHeader {
  std::string_view title;    // control bytes are written as blanks
  std::int64_t blockId = 0;  // 0 for a plain file's only block
  float firstX = 0;
  float increment = 0;
  float lastX = 0;
};

// The link block that begins a compound file of `blocks` spectra, and the ##END= that closes it.
void appendJcampLinkStart(std::string& out, std::string_view title, std::int64_t blocks);
void appendJcampLinkEnd(std::string& out);

// One whole block, from ##TITLE= to its ##END=.
void appendJcampBlock(std::string& out, const JcampBlockHeader& header,
                      std::span<const float> values, JcampForm form, const JcampLabels& labels);

}  // namespace specrange
