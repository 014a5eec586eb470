#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/vendor_file.h"

namespace specrange {

// The layout of a Galactic SPC file as the SPC reader walks it: the main header of either
// format, where each subfile's X and Y lie (every one checked to lie inside the file), the
// subfile directory and the log block. Internal to the reader; spc_reader.h is the interface.

inline constexpr int spcFloatExponent = -128;  // the exponent byte 0x80: Y are float32

struct SpcHeader {
  bool old = false;
  bool bigEndian = false;
  std::uint8_t flags = 0;
  bool multi = false;          // TMULTI
  bool listedX = false;        // TXVALS: X stored as float32
  bool ownX = false;           // TXYXYS with TXVALS: an X array in every subfile
  bool shortIntegers = false;  // TSPREC
  bool orderedZ = false;       // TORDRD
  int exponent = 0;            // fexp (oexp in the old format)
  std::uint64_t points = 0;    // fnpts (onpts); with ownX, the directory's offset or 0
  double first = 0;
  double last = 0;
  std::uint64_t statedSubfiles = 0;  // fnsub (the old format states none)
  std::uint8_t experiment = 0;
  std::uint8_t xType = 0;
  std::uint8_t yType = 0;
  std::uint32_t date = 0;
  std::string_view resolution;
  std::string_view source;
  std::string_view comment;
  std::uint32_t logOffset = 0;
  float zStep = 0;  // fzinc
  std::string xUnits;
  std::string yUnits;
};

struct SpcSubfile {
  std::uint64_t header = 0;  // where its 32-byte header begins
  std::uint64_t xAt = 0;     // its float32 X array, or 0 for the header's even grid
  std::uint64_t yAt = 0;
  std::uint64_t points = 0;
  int exponent = 0;  // the one its Y are read by
  float z = 0;
};

// The main header of either format, or what makes the bytes not an SPC file to read.
std::string readSpcHeader(std::string_view bytes, SpcHeader& header);

// Where every subfile lies, in stored order, each inside the file; or the problem, naming the
// field that claims more than the file holds.
std::string laySpcSubfiles(const FieldBytes& bytes, const SpcHeader& header,
                           std::vector<SpcSubfile>& subfiles, std::vector<std::string>& warnings);

// Whether the subfiles' z values tell them apart (and there are several).
bool spcZDistinct(const std::vector<SpcSubfile>& subfiles);

// The subfile directory of a file with an X array in every subfile, checked against the
// stored order: where they disagree, a warning (the stored order is read).
void checkSpcDirectory(const FieldBytes& bytes, const SpcHeader& header,
                       const std::vector<SpcSubfile>& subfiles, std::vector<std::string>& warnings);

// ffirst and flast against the ends of a shared X array.
void checkSpcHeaderEnds(const SpcHeader& header, const std::vector<double>& x,
                        std::vector<std::string>& warnings);

// What the header states besides the spectra: experiment, resolution, instrument, date.
std::vector<std::pair<std::string, std::string>> spcMetadata(const SpcHeader& header);

// The log block's lines as metadata (KEY=VALUE lines as KEY, VALUE); a log that lies past the
// end of the file or is damaged is a warning and adds nothing.
void readSpcLog(const FieldBytes& bytes, const SpcHeader& header,
                std::vector<std::pair<std::string, std::string>>& metadata,
                std::vector<std::string>& warnings);

}  // namespace specrange
