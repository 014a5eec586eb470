/*
 * Reads Galactic SPC files into a table of spectra, and tells from a file's first bytes and size
 * whether it is one. readSpc parses the header, lays out the subfiles, builds their grids, lists
 * them as blocks, chooses which to take, and then fills the table; a problem at one step ends the
 * work there. Because a table has a single wavelength axis, the chosen subfiles must share one
 * grid. The detection functions stand apart from this path and use only the header and the name.
 */
#include "formats/spc_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/spc_layout.h"

namespace specrange {
namespace {

// The X values of one subfile: on the header's even grid, or an array of float32.
std::vector<double> xValues(const FieldBytes& bytes, const SpcHeader& header,
                            const SpcSubfile& subfile) {
  std::vector<double> x(subfile.points);
  if (subfile.xAt == 0) {
    // The last point falls on header.last, so there is one step fewer than points: 400 to 700 in
    // 301 points gives 300 / 300 = 1. A single point has no step, and 0 avoids dividing by zero. A
    // descending axis gives a negative step.
    const double step = subfile.points > 1
                            ? (header.last - header.first) / static_cast<double>(subfile.points - 1)
                            : 0;
    for (std::uint64_t k = 0; k < subfile.points; ++k) {
      x[k] = header.first + static_cast<double>(k) * step;
    }
  } else {
    for (std::uint64_t k = 0; k < subfile.points; ++k) {
      x[k] = double{bytes.f32(subfile.xAt + 4 * k)};
    }
  }
  return x;
}

// Where one subfile's Y lie and how they are scaled: float32 as stored, integers by a power of
// two (each value computed in double and rounded once to single precision).
StoredValues storedY(const SpcHeader& header, const SpcSubfile& subfile) {
  StoredValues stored{subfile.yAt, subfile.points, StoredForm::float32, header.bigEndian, 1};
  // The values are floats already, so the scale stays 1.
  if (subfile.exponent == spcFloatExponent) return stored;
  if (header.shortIntegers) {
    stored.form = StoredForm::int16;
    // The stored integer is a fraction of full scale, times two to the exponent. With exponent 1
    // the scale is 2^-15, so a stored 16384 reads as 0.5.
    stored.scale = std::ldexp(1.0, subfile.exponent - 16);
  } else {
    // The old format keeps the two 16-bit words of an integer in swapped order, so it needs its
    // own decoding form.
    stored.form = header.old ? StoredForm::int32SwappedWords : StoredForm::int32;
    stored.scale = std::ldexp(1.0, subfile.exponent - 32);
  }
  return stored;
}

// Gives text such as "301 points 400..700" for the message about differing grids.
std::string gridText(const std::vector<double>& x) {
  std::string text = std::to_string(x.size()) + " points";
  if (!x.empty()) {
    text += " " + shortestText(static_cast<float>(x.front())) + ".." +
            shortestText(static_cast<float>(x.back()));
  }
  return text;
}

// Titles: the comment (else the file's name), and for several subfiles each one's z, or its
// number where the z values do not tell the subfiles apart.
std::vector<std::string> titlesOf(const SpcHeader& header, const std::vector<SpcSubfile>& all,
                                  const std::vector<std::size_t>& chosen,
                                  const VendorRequest& request) {
  std::string base = latin1AsUtf8(header.comment);
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
  if (base.empty()) base = request.fileName;
  std::vector<std::string> titles;
  if (all.size() == 1) {
    titles.push_back(base);
    return titles;
  }
  // Judged over all subfiles, not just the chosen ones, so a subfile taken alone gets the same
  // title as when all are read.
  const bool distinct = spcZDistinct(all);
  for (const std::size_t k : chosen) {
    titles.push_back(base +
                     (distinct ? " z=" + shortestText(all[k].z) : " #" + std::to_string(k + 1)));
  }
  return titles;
}

// `grids` holds one grid for every subfile, or one that all share.
std::string chooseSubfiles(const std::vector<std::vector<double>>& grids, std::size_t count,
                           const VendorRequest& request, std::vector<std::size_t>& chosen) {
  // A named block is taken without comparing grids, which is how one spectrum can be read from a
  // file whose subfiles lie on different grids.
  if (!request.block.empty()) {
    const std::int64_t number = blockNumber(request.block);
    if (number < 1 || number > static_cast<std::int64_t>(count)) {
      return "--block '" + request.block + "' is not a subfile of the file (1 to " +
             std::to_string(count) + ")";
    }
    chosen.push_back(static_cast<std::size_t>(number - 1));
    return {};
  }
  std::vector<std::size_t> firsts;  // the first subfile of each grid
  for (std::size_t k = 0; k < count; ++k) chosen.push_back(k);
  // Grids compared by a hash of their bits first: a file of thousands of stick spectra has as
  // many grids, and comparing each with every one before would take quadratic time.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> byHash;
  for (std::size_t k = 0; k < grids.size(); ++k) {
    std::uint64_t hash = 14695981039346656037u;
    for (const double x : grids[k])
      hash = (hash ^ std::bit_cast<std::uint64_t>(x)) * 1099511628211u;
    std::vector<std::size_t>& same = byHash[hash];
    // The hash only narrows the search. Grids with equal hashes are still compared value by value,
    // so a collision cannot merge two different grids.
    const bool seen =
        std::any_of(same.begin(), same.end(), [&](std::size_t f) { return grids[f] == grids[k]; });
    if (!seen) {
      same.push_back(k);
      firsts.push_back(k);
    }
  }
  // A shared grid is held once and gives one entry here, so all the subfiles stay chosen.
  if (firsts.size() <= 1) return {};
  std::string text = "the subfiles lie on " + std::to_string(firsts.size()) + " grids (";
  // The message describes three grids at most: with five it ends in "2 others".
  constexpr std::size_t shown = 3;
  for (std::size_t g = 0; g < std::min(shown, firsts.size()); ++g) {
    if (g > 0) text += "; ";
    text += "subfile " + std::to_string(firsts[g] + 1) + ": " + gridText(grids[firsts[g]]);
  }
  if (firsts.size() > shown) text += "; " + std::to_string(firsts.size() - shown) + " others";
  text += "): --block K takes subfile K";
  // Takes back the full choice made above, so that a failed call leaves nothing chosen.
  chosen.clear();
  return text;
}

constexpr std::string_view oleSignature("\xD0\xCF\x11\xE0", 4);

bool namedSpc(std::string_view name) {
  // Setting bit 0x20 turns an upper-case letter into its lower-case form, so .SPC and .Spc match
  // too.
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 's' && (end[2] | 0x20) == 'p' &&
         (end[3] | 0x20) == 'c';
}

}  // namespace

// Applies size limits like those of laySpcSubfiles, but from the main header alone, since the head
// need not reach the subfiles. An unknown size, given as -1, answers false.
bool looksLikeSpc(std::string_view head, std::int64_t fileSize) {
  if (head.starts_with(oleSignature)) return false;
  SpcHeader header;
  // The file must be at least as long as the head, and a new-format head that passes has 512
  // bytes. Together these keep size - 512 below from wrapping.
  if (fileSize < 0 || static_cast<std::uint64_t>(fileSize) < head.size() ||
      !readSpcHeader(head, header).empty()) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(fileSize);
  const std::uint64_t ySize = header.shortIntegers ? 2 : 4;
  if (header.old) {
    const float stated = FieldBytes(head, false).f32(4);
    if (!(std::isfinite(stated) && stated >= 1 && stated == std::floor(stated) &&
          static_cast<double>(stated) <= static_cast<double>(size))) {
      return false;
    }
    // Only the first subfile is tested, as the old format states no count. Its header is part of
    // the 256 bytes.
    return 256 + static_cast<std::uint64_t>(stated) * ySize <= size;
  }
  const std::uint64_t count = header.multi ? std::max<std::uint64_t>(header.statedSubfiles, 1) : 1;
  if (header.ownX) {
    // Here header.points is the directory's offset, so it is compared with the file's size, and
    // each subfile needs at least its 32-byte header.
    return header.points < size && count <= (size - 512) / 32;
  }
  if (header.points < 1) return false;
  const std::uint64_t xBytes = header.listedX ? 4 * header.points : 0;
  const std::uint64_t record = 32 + header.points * ySize;
  // Three subfiles of 100 float32 points on an even grid take 3 x 432 = 1296 bytes, so the file
  // must have at least 1808.
  return xBytes + record <= size - 512 && count <= (size - 512 - xBytes) / record;
}

// An empty text means there is nothing to say. The compound document is recognised under any name,
// a wrong version byte only in a file named .spc.
std::string notSpcReason(std::string_view head, std::string_view fileName) {
  if (head.starts_with(oleSignature)) {
    return "an OLE2 compound document (as Shimadzu writes .spc files), not a Galactic SPC file";
  }
  if (!namedSpc(fileName) || head.size() < 2) return {};
  SpcHeader header;
  // Two bytes are enough for the version check. With a valid version the result is instead that
  // the header is too short, which comes from the cut and is not passed on.
  const std::string problem = readSpcHeader(head.substr(0, 2), header);
  if (problem.starts_with("the version byte")) return "named .spc, but " + problem;
  return {};
}

bool namedLikeSpc(std::string_view fileName) { return namedSpc(fileName); }

VendorContent readSpc(std::string_view data, const VendorRequest& request) {
  VendorContent content;
  SpcHeader header;
  content.problem = readSpcHeader(data, header);
  if (content.failed()) return content;
  const FieldBytes bytes(data, header.bigEndian);
  std::vector<SpcSubfile> subfiles;
  content.problem = laySpcSubfiles(bytes, header, subfiles, content.warnings);
  if (content.failed()) return content;
  if (header.shortIntegers) {
    for (std::size_t k = 0; k < subfiles.size(); ++k) {
      // Such a subfile would be decoded as four-byte floats, though the layout allowed two bytes a
      // value, so its reads would run beyond its place.
      if (subfiles[k].exponent == spcFloatExponent) {
        content.problem = "subfile " + std::to_string(k + 1) +
                          ": 16-bit values (flag TSPREC) with the float exponent 0x80";
        return content;
      }
    }
  }
  checkSpcDirectory(bytes, header, subfiles, content.warnings);

  // Without an X array in every subfile they all share one grid, held once.
  std::vector<std::vector<double>> grids;
  for (std::size_t k = 0; k < (header.ownX ? subfiles.size() : 1); ++k) {
    grids.push_back(xValues(bytes, header, subfiles[k]));
  }
  const auto gridOfSubfile = [&](std::size_t k) -> const std::vector<double>& {
    return grids[header.ownX ? k : 0];
  };
  const bool zNamed = subfiles.size() > 1 && spcZDistinct(subfiles);
  for (std::size_t k = 0; k < subfiles.size(); ++k) {
    const std::vector<double>& grid = gridOfSubfile(k);
    // The list is filled before a choice is made, so it is there even when the choice fails.
    content.blocks.push_back(
        {static_cast<std::int64_t>(k + 1),
         zNamed ? "z=" + shortestText(subfiles[k].z) : "#" + std::to_string(k + 1),
         static_cast<std::int64_t>(subfiles[k].points), grid.empty() ? 0 : grid.front(),
         grid.empty() ? 0 : grid.back(), header.xUnits, ""});
  }
  if (header.listedX && !grids.empty() && !grids.front().empty() && !header.ownX) {
    checkSpcHeaderEnds(header, grids.front(), content.warnings);
  }

  std::vector<std::size_t> chosen;
  content.problem = chooseSubfiles(grids, subfiles.size(), request, chosen);
  if (content.failed()) return content;

  SpectrumTable& table = content.table;
  // The chosen subfiles share one grid, so the first one's serves for them all.
  table.wavelengths = gridOfSubfile(chosen.front());
  for (const std::size_t k : chosen) {
    // The stored and taken lists follow the order of the choice, so entry i of both belongs to row
    // i of the table.
    content.stored.push_back(storedY(header, subfiles[k]));
    content.taken.push_back(static_cast<std::int64_t>(k + 1));
  }
  // When the values are wanted later, the table's are left empty and content.stored says where
  // they lie. Otherwise row i begins at i x points: with 301 points, the second spectrum starts at
  // value 301.
  if (!request.valuesLater) {
    const std::uint64_t points = subfiles[chosen.front()].points;
    table.values.resize(chosen.size() * points);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      decodeStoredValues(data, 0, content.stored[i], 0, points, table.values.data() + i * points);
    }
  }
  table.titles = titlesOf(header, subfiles, chosen, request);
  table.xUnits = header.xUnits;
  table.yUnits = header.yUnits;
  table.metadata = spcMetadata(header);
  // Has to come after the assignment above, which would otherwise replace the log's entries.
  readSpcLog(bytes, header, table.metadata, content.warnings);
  return content;
}

}  // namespace specrange
