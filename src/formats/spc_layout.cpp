/*
 * Turns the bytes of a Galactic SPC file into a header record and a list of where each subfile's X
 * and Y lie, leaving the values undecoded. readSpcHeader must run first, because its flags choose
 * which of three layouts laySpcSubfiles walks: the old format, new-format subfiles on a shared
 * grid, or subfiles with their own X arrays. The other functions use that header, some also the
 * list, to check the file against itself and to collect metadata. A problem that stops the reading
 * is returned as text, empty on success, while lesser disagreements are added to the caller's
 * warnings.
 */
#include "formats/spc_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace specrange {
namespace {

constexpr std::uint64_t newHeaderBytes = 512;
constexpr std::uint64_t oldHeaderBytes = 256;
// The last 32 bytes of the old main header are that subfile header, so it begins at 256 - 32 = 224
// and its Y begin at byte 256.
constexpr std::uint64_t oldFirstSubfile = 224;  // the old header holds the first subfile's
constexpr std::uint64_t subfileHeaderBytes = 32;
constexpr std::uint64_t logHeaderBytes = 64;

constexpr std::uint8_t flagShort = 0x01;
constexpr std::uint8_t flagMulti = 0x04;
constexpr std::uint8_t flagOrdered = 0x10;
constexpr std::uint8_t flagOwnX = 0x40;
constexpr std::uint8_t flagListedX = 0x80;

// The code is the index into the table, so its empty entries must stay to keep the later names in
// place. Codes from 31 up give an empty text, except 255.
std::string xUnitName(std::uint8_t code) {
  static const char* const names[] = {
      "",       "cm-1",  "um",   "nm", "s",   "min",   "Hz",      "kHz",     "MHz",  "m/z",  "ppm",
      "days",   "years", "cm-1", "eV", "",    "diode", "channel", "degrees", "degF", "degC", "K",
      "points", "ms",    "us",   "ns", "GHz", "cm",    "m",       "mm",      "h"};
  if (code < std::size(names)) return names[code];
  return code == 255 ? "interferogram" : "";
}

// Codes 0 to 26 index the table, empty entries included; the named codes from 128 up lie too far
// off for it and are matched one by one. A code without a name, such as 130, gives an empty text.
std::string yUnitName(std::uint8_t code) {
  static const char* const names[] = {"",
                                      "interferogram",
                                      "absorbance",
                                      "kubelka-munk",
                                      "counts",
                                      "V",
                                      "degrees",
                                      "mA",
                                      "mm",
                                      "mV",
                                      "log(1/R)",
                                      "percent",
                                      "intensity",
                                      "relative intensity",
                                      "energy",
                                      "",
                                      "dB",
                                      "",
                                      "",
                                      "degF",
                                      "degC",
                                      "K",
                                      "refractive index",
                                      "extinction coefficient",
                                      "real",
                                      "imaginary",
                                      "complex"};
  if (code < std::size(names)) return names[code];
  switch (code) {
    case 128: return "transmittance";
    case 129: return "reflectance";
    case 131: return "emission";
    default: return "";
  }
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// The exponent a subfile's Y are read by: its own in a multifile (0 included), the main
// header's in a single file whose subfile states 0, as files are written.
int exponentOf(const SpcHeader& header, std::int8_t own, std::uint64_t subfiles) {
  if (subfiles == 1 && own == 0) return header.exponent;
  return own;
}

// Leaves header.points at 0: the old format's point count is a float at byte 4, which
// laySpcSubfiles reads and checks itself.
void readOldHeader(const FieldBytes& bytes, SpcHeader& header) {
  header.old = true;
  header.exponent = bytes.i16(2);
  // This field is 16 bits wide, so the byte 0x80 arrives as 128, while the signed exponent byte of
  // a subfile gives -128. Mapping one to the other lets later code test for a single float marker.
  if (header.exponent == 128) header.exponent = spcFloatExponent;
  header.first = double{bytes.f32(8)};
  header.last = double{bytes.f32(12)};
  header.xType = bytes.u8(16);
  header.yType = bytes.u8(17);
  header.resolution = bytes.text(24, 8);
  header.comment = bytes.text(64, 130);
}

// The text fields are kept as views, so the file's bytes must outlive the header.
void readNewHeader(const FieldBytes& bytes, SpcHeader& header) {
  header.exponent = bytes.i8(3);
  header.points = bytes.u32(4);
  header.first = bytes.f64(8);
  header.last = bytes.f64(16);
  header.statedSubfiles = bytes.u32(24);
  header.xType = bytes.u8(28);
  header.yType = bytes.u8(29);
  header.experiment = bytes.u8(2);
  header.date = bytes.u32(32);
  header.resolution = bytes.text(36, 9);
  header.source = bytes.text(45, 9);
  header.comment = bytes.text(88, 130);
  header.logOffset = bytes.u32(248);
  header.zStep = bytes.f32(312);
}

// The custom axis labels: X, Y and Z texts one after another, each ended by a NUL; an empty
// one keeps the enumerated unit.
void applyAxisLabels(const FieldBytes& bytes, std::uint64_t at, SpcHeader& header) {
  // Of the three labels the first two are used. With "Shift", NUL, NUL the X unit becomes Shift
  // and the Y unit keeps its enumerated name.
  std::string_view labels = bytes.bytes().substr(at, 30);
  std::string* const targets[] = {&header.xUnits, &header.yUnits};
  for (std::string* target : targets) {
    const std::size_t end = labels.find('\0');
    const std::string_view label = labels.substr(0, end);
    if (!label.empty()) *target = latin1AsUtf8(label);
    // Without a NUL the label has taken all that was left, and end + 1 would wrap to 0 and give
    // the same text to Y as well.
    if (end == std::string_view::npos) break;
    labels.remove_prefix(end + 1);
  }
}

}  // namespace

// The version byte is judged before the header's length, so two bytes are enough to learn that a
// file is of another kind; notSpcReason relies on that order.
std::string readSpcHeader(std::string_view bytes, SpcHeader& header) {
  if (bytes.size() < 2)
    return "the file is too short for an SPC header (" + sizeText(bytes.size()) + ")";
  const auto version = static_cast<unsigned char>(bytes[1]);
  if (version != 0x4B && version != 0x4C && version != 0x4D) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", version);
    return std::string("the version byte is ") + text +
           ", none of 0x4B, 0x4C and 0x4D: not a Galactic SPC file";
  }
  // Starts from the defaults, so a header used before carries nothing over, and the fields the old
  // format lacks keep their empty values.
  header = SpcHeader{};
  header.bigEndian = version == 0x4C;
  // This one check covers the header reads below, which use fixed offsets: the furthest ends at
  // byte 316 of 512 in the new format and, with the axis labels, at byte 224 of 256 in the old.
  const std::uint64_t needed = version == 0x4D ? oldHeaderBytes : newHeaderBytes;
  if (bytes.size() < needed) {
    return "the main header needs " + sizeText(needed) + ", the file holds " +
           sizeText(bytes.size());
  }
  const FieldBytes fields(bytes, header.bigEndian);
  header.flags = fields.u8(0);
  header.multi = (header.flags & flagMulti) != 0;
  header.shortIntegers = (header.flags & flagShort) != 0;
  header.orderedZ = (header.flags & flagOrdered) != 0;
  if (version == 0x4D) {
    readOldHeader(fields, header);
  } else {
    readNewHeader(fields, header);
    header.listedX = (header.flags & flagListedX) != 0;
    // The flag for an X array in every subfile counts only together with the one for stored X. In
    // the old format both stay false, so its subfiles lie on the even grid.
    header.ownX = header.listedX && (header.flags & flagOwnX) != 0;
  }
  header.xUnits = xUnitName(header.xType);
  header.yUnits = yUnitName(header.yType);
  // Must follow the enumerated names, since a custom label replaces them. The 30 label bytes end
  // at 224 in the old header, where the first subfile begins, and at 248 in the new one, where the
  // log offset begins.
  if ((header.flags & 0x20) != 0) applyAxisLabels(fields, header.old ? 194 : 218, header);
  return {};
}

// Picks one of three layouts, checks that the claimed counts fit in the file, and then records the
// positions. On success the list has at least one subfile, which readSpc needs when it takes the
// first one's grid.
std::string laySpcSubfiles(const FieldBytes& bytes, const SpcHeader& header,
                           std::vector<SpcSubfile>& subfiles, std::vector<std::string>& warnings) {
  const std::uint64_t size = bytes.size();
  const std::uint64_t ySize = header.shortIntegers ? 2 : 4;
  const auto add = [&](std::uint64_t at, std::uint64_t xAt, std::uint64_t points,
                       std::uint64_t count) {
    SpcSubfile subfile;
    subfile.header = at;
    subfile.xAt = xAt;
    // The subfile's own X array comes between its header and its Y. With 100 points and a subfile
    // at 512, X begins at 544 and Y at 544 + 400 = 944; a shared X array lies before the first
    // subfile and adds nothing here.
    subfile.yAt = at + subfileHeaderBytes + (xAt != 0 && header.ownX ? 4 * points : 0);
    subfile.points = points;
    subfile.exponent = exponentOf(header, bytes.i8(at + 1), count);
    subfile.z = bytes.f32(at + 4);
    subfiles.push_back(subfile);
  };

  if (header.old) {
    const float stated = bytes.f32(4);
    // The count is a float, so it has to be finite, whole and no larger than the file before the
    // cast below: converting a NaN or a value out of range to an integer is undefined.
    if (!(std::isfinite(stated) && stated >= 1 && stated == std::floor(stated) &&
          static_cast<double>(stated) <= static_cast<double>(size))) {
      return "onpts (" + shortestText(stated) + ") is not a point count the file can hold";
    }
    const auto points = static_cast<std::uint64_t>(stated);
    const std::uint64_t record = subfileHeaderBytes + points * ySize;
    // Room is counted from the first subfile's header, which lies inside the main header, so that
    // it is made of whole records.
    const std::uint64_t room = size - oldFirstSubfile;
    if (record > room) {
      return "onpts " + std::to_string(points) + ": the values need " + sizeText(points * ySize) +
             ", the file holds " + sizeText(size - oldHeaderBytes) + " after the header";
    }
    // The old format states no number of subfiles, so a multifile's is the number of whole records
    // that fit. In 1024 bytes with 100 four-byte points, a record is 432 bytes and the room 800:
    // one subfile is read and 368 bytes are reported as left over.
    const std::uint64_t count = header.multi ? room / record : 1;
    if (header.multi && room % record != 0) {
      warnings.push_back("the " + sizeText(room) +
                         " from the first subfile on are not a whole "
                         "number of subfiles of " +
                         std::to_string(points) + " points: the last " + sizeText(room % record) +
                         " are not read");
    }
    for (std::uint64_t k = 0; k < count; ++k) add(oldFirstSubfile + k * record, 0, points, count);
  } else if (!header.ownX) {
    if (header.points < 1) return "fnpts is 0: the subfiles hold no points";
    const std::uint64_t room = size - newHeaderBytes;
    // The shared X array, if there is one, follows the main header directly and is stored once,
    // ahead of the first subfile.
    const std::uint64_t xBytes = header.listedX ? 4 * header.points : 0;
    const std::uint64_t record = subfileHeaderBytes + header.points * ySize;
    // At least one subfile must fit. This also keeps room - xBytes below from wrapping around.
    if (xBytes + record > room) {
      return "fnpts " + std::to_string(header.points) + ": the subfile needs " +
             sizeText(xBytes + record) + ", the file holds " + sizeText(room) + " after the header";
    }
    // A multifile that states 0 subfiles is read as having one.
    std::uint64_t count = header.multi ? std::max<std::uint64_t>(header.statedSubfiles, 1) : 1;
    if (!header.multi && header.statedSubfiles > 1) {
      warnings.push_back("fnsub is " + std::to_string(header.statedSubfiles) +
                         " but the multifile flag is not set: one subfile is read");
    }
    // Dividing the room avoids the product count x record, which could overflow for a false count.
    if (count > (room - xBytes) / record) {
      return "fnsub " + std::to_string(count) + ": subfiles of " + std::to_string(header.points) +
             " points need more than the " + sizeText(room) + " the file holds after the header";
    }
    for (std::uint64_t k = 0; k < count; ++k) {
      add(newHeaderBytes + xBytes + k * record, header.listedX ? newHeaderBytes : 0, header.points,
          count);
    }
  } else {
    // Here each subfile states its own number of points, so the next one's place is known only
    // after this one is read. The walk stops at the first subfile that does not fit, which bounds
    // it even when the stated count is huge.
    const std::uint64_t count =
        header.multi ? std::max<std::uint64_t>(header.statedSubfiles, 1) : 1;
    std::uint64_t at = newHeaderBytes;
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::string name = "subfile " + std::to_string(k + 1);
      if (at + subfileHeaderBytes > size) {
        return name + ": its header at byte " + std::to_string(at) +
               " lies past the end of the file (fnsub " + std::to_string(count) + ")";
      }
      // The point count is in the subfile's header, so the check above that the header fits has to
      // come first.
      const std::uint64_t points = bytes.u32(at + 16);
      if (points < 1) return name + ": subnpts is 0";
      if (points * (4 + ySize) > size - at - subfileHeaderBytes) {
        return name + ": subnpts " + std::to_string(points) + " points do not fit in the " +
               sizeText(size - at - subfileHeaderBytes) + " after its header";
      }
      add(at, at + subfileHeaderBytes, points, count);
      // X takes 4 bytes a point and Y 2 or 4. A first subfile of 100 float32 points takes 32 + 800
      // = 832 bytes, so the second begins at 512 + 832 = 1344.
      at += subfileHeaderBytes + points * (4 + ySize);
    }
  }

  // z: each subfile's own where the file orders them or where they differ (files put the
  // right value there, also where the even step of the main header says otherwise); else from
  // the first one's in even steps.
  if (!header.orderedZ && !spcZDistinct(subfiles) && subfiles.size() > 1) {
    const float first = subfiles.front().z;
    float step = header.zStep;
    // With no step in the main header, the first subfile's second z value gives it: 2 and 2.5
    // there make a step of 0.5. If that is 0 too, the z values all stay equal and the titles use
    // numbers instead.
    if (step == 0) step = bytes.f32(subfiles.front().header + 8) - first;
    for (std::size_t k = 0; k < subfiles.size(); ++k) {
      // Each z is computed from the first in double and rounded once, so that rounding errors do
      // not add up over many subfiles.
      subfiles[k].z = static_cast<float>(double{first} + static_cast<double>(k) * double{step});
    }
  }
  return {};
}

// Sorts a copy, so equal values become neighbours while the subfiles keep their stored order. One
// value that is not finite makes the answer false before the sort, which needs an ordering that
// NaN does not have.
bool spcZDistinct(const std::vector<SpcSubfile>& subfiles) {
  if (subfiles.size() < 2) return false;
  std::vector<float> z;
  z.reserve(subfiles.size());
  for (const SpcSubfile& subfile : subfiles) {
    if (!std::isfinite(subfile.z)) return false;
    z.push_back(subfile.z);
  }
  std::sort(z.begin(), z.end());
  return std::adjacent_find(z.begin(), z.end()) == z.end();
}

void checkSpcDirectory(const FieldBytes& bytes, const SpcHeader& header,
                       const std::vector<SpcSubfile>& subfiles,
                       std::vector<std::string>& warnings) {
  // With an X array in every subfile, header.points holds the directory's offset, not a point
  // count; 0 means there is no directory.
  if (!header.ownX || header.points == 0) return;
  const std::uint64_t at = header.points;
  const std::uint64_t count = subfiles.size();
  // An entry takes 12 bytes. The offset is compared first, so that the subtraction cannot go below
  // zero.
  if (at > bytes.size() || count > (bytes.size() - at) / 12) {
    warnings.push_back("the subfile directory at byte " + std::to_string(at) + " (fnpts) for " +
                       std::to_string(count) + " subfiles lies past the end of the file");
    return;
  }
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::int64_t offset = bytes.i32(at + 12 * k);
    if (offset == static_cast<std::int64_t>(subfiles[k].header)) continue;
    // Tells a directory in another order from one that points at no subfile at all. Either way the
    // first disagreement ends the check, so a file gets at most one such warning.
    const auto stored =
        std::find_if(subfiles.begin(), subfiles.end(), [&](const SpcSubfile& subfile) {
          return static_cast<std::int64_t>(subfile.header) == offset;
        });
    std::string text = "the subfile directory disagrees with the stored order: entry " +
                       std::to_string(k + 1) + " points to byte " + std::to_string(offset);
    text += stored == subfiles.end()
                ? ", where none of the subfiles stored from byte 512 begins"
                : ", subfile " + std::to_string(stored - subfiles.begin() + 1) + " as stored";
    warnings.push_back(text + "; the subfiles are read in stored order");
    return;
  }
}

// Needs a non-empty x. Both sides are compared in single precision, because the X array was stored
// as float32: a header value of 0.1 in double would otherwise differ from the same 0.1 in the
// array.
void checkSpcHeaderEnds(const SpcHeader& header, const std::vector<double>& x,
                        std::vector<std::string>& warnings) {
  const auto differs = [](double stated, double held) {
    return static_cast<float>(stated) != static_cast<float>(held);
  };
  if (differs(header.first, x.front()) || differs(header.last, x.back())) {
    warnings.push_back("ffirst and flast (" + shortestText(static_cast<float>(header.first)) +
                       ", " + shortestText(static_cast<float>(header.last)) +
                       ") are not the ends of the X array (" +
                       shortestText(static_cast<float>(x.front())) + ", " +
                       shortestText(static_cast<float>(x.back())) + "); the X array is read");
  }
}

std::vector<std::pair<std::string, std::string>> spcMetadata(const SpcHeader& header) {
  std::vector<std::pair<std::string, std::string>> metadata;
  if (!header.resolution.empty())
    metadata.emplace_back("resolution", latin1AsUtf8(header.resolution));
  if (!header.source.empty()) metadata.emplace_back("instrument", latin1AsUtf8(header.source));
  if (header.date != 0) {
    char text[32];
    // The date is packed from the top down: 12 bits of year, 4 of month, 5 of day, 5 of hour and 6
    // of minute. A low half of 31646, which is 15 x 2048 + 14 x 64 + 30, reads as day 15, 14:30.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", header.date >> 20,
                  (header.date >> 16) & 0xFu, (header.date >> 11) & 0x1Fu,
                  (header.date >> 6) & 0x1Fu, header.date & 0x3Fu);
    metadata.emplace_back("date", text);
  }
  return metadata;
}

// Appends to the metadata already there. A missing log, offset 0 or the old format, is no problem
// and gives no warning.
void readSpcLog(const FieldBytes& bytes, const SpcHeader& header,
                std::vector<std::pair<std::string, std::string>>& metadata,
                std::vector<std::string>& warnings) {
  if (header.old || header.logOffset == 0) return;
  const std::uint64_t at = header.logOffset;
  const std::uint64_t size = bytes.size();
  const std::string where = "the log block at byte " + std::to_string(at) + " (flogoff)";
  if (at + logHeaderBytes > size) {
    warnings.push_back(where + " lies past the end of the file (" + sizeText(size) +
                       "): the log is not read");
    return;
  }
  const std::uint64_t stated = bytes.u32(at);
  const std::uint64_t text = bytes.u32(at + 8);
  // The text has to begin after the block's 64-byte header and inside the file, and inside the
  // block when its size is stated. These limits keep the length passed to substr below from
  // wrapping.
  if (text < logHeaderBytes || at + text > size || (stated != 0 && text > stated)) {
    warnings.push_back(where + ": its text offset " + std::to_string(text) +
                       " lies outside the block or the file: the log is not read");
    return;
  }
  // A block at 1000 stating 200 bytes with text offset 64 gives the text from 1064 to 1200. A
  // stated size of 0 sets no limit, so the text may run to the end of the file.
  const std::uint64_t end = stated == 0 ? size : std::min(size, at + stated);
  if (stated != 0 && at + stated > size) {
    warnings.push_back(where + " claims " + sizeText(stated) +
                       ", past the end of the file: the log is read to the end of the file");
  }
  std::string_view lines = bytes.bytes().substr(at + text, end - at - text);
  // The text ends at its first NUL; without one, all of it is kept.
  lines = lines.substr(0, lines.find('\0'));
  while (!lines.empty()) {
    const std::size_t stop = lines.find('\n');
    std::string_view line = lines.substr(0, stop);
    // The last line may lack a newline. It must then take all that is left, since npos + 1 is 0
    // and would leave the loop on the same line for good.
    lines.remove_prefix(stop == std::string_view::npos ? lines.size() : stop + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty()) continue;
    // The first equals sign splits the line, so "A = b=c" gives the key A and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      metadata.emplace_back("log", latin1AsUtf8(line));
      continue;
    }
    // The line's outer blanks are already gone, so just those around the equals sign are left to
    // trim.
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    metadata.emplace_back(latin1AsUtf8(key), latin1AsUtf8(value));
  }
}

}  // namespace specrange
