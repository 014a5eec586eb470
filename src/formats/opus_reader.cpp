/*
 * Reads one spectrum out of an OPUS file held in memory. The directory gives typed entries, each
 * data entry is paired with the status entry that describes it, and every data block is listed,
 * with an obstacle where it cannot be read. One block is then chosen, by request or by default,
 * and only its obstacle makes the read fail. The lists of data blocks, their statuses and the
 * listed blocks share one index, and the numbers shown to users are that index plus one.
 */
#include "formats/opus_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace specrange {
namespace {

constexpr std::string_view magic("\x0A\x0A\xFE\xFE", 4);
constexpr std::uint64_t headerBytes = 24;
// Type, length in 4-byte words and byte offset, 4 bytes each.
constexpr std::uint64_t entryBytes = 12;
constexpr std::uint32_t typeMask = 0x3FFFFF;  // the bits above are not part of the type

constexpr int kindSingleChannel = 1;
constexpr int kindInterferogram = 2;
constexpr int kindPhase = 3;
constexpr int kindDirectory = 13;
constexpr int extensionSeries = 2;
constexpr int extensionCompact = 4;
constexpr int classStatus = 1;
constexpr int classSampleOrigin = 10;

struct TypeFields {
  int complexPart, channel, parameterClass, kind, derivative, extension;
};

// From the lowest bit up the fields take 2, 2, 6, 7, 2 and 3 bits, the 22 that typeMask keeps.
// Type 0x100F gives complexPart 3, channel 3, parameterClass 0 and kind 4, which dataName calls
// AB.
TypeFields fieldsOf(std::uint32_t type) {
  return {static_cast<int>(type & 3),         static_cast<int>((type >> 2) & 3),
          static_cast<int>((type >> 4) & 63), static_cast<int>((type >> 10) & 127),
          static_cast<int>((type >> 17) & 3), static_cast<int>((type >> 19) & 7)};
}

// Filled by readDirectory, which turns the length into bytes and checks it against the file, so
// later code may read anywhere from offset to offset + bytes.
struct Entry {
  std::size_t number = 0;  // in the directory, from 1
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

// A series is let through although it is not read, so that readOpus can list it with its obstacle
// instead of leaving it out.
bool isData(const TypeFields& f) {
  return f.parameterClass == 0 && f.kind != 0 && f.kind != kindDirectory &&
         (f.extension == 0 || f.extension == extensionCompact || f.extension == extensionSeries);
}

// Channel 3 stands for neither the sample nor the reference alone; the three kinds excluded here
// are not results of a ratio whatever their channel.
bool isRatioed(const TypeFields& f) {
  return f.channel == 3 && f.kind != kindSingleChannel && f.kind != kindInterferogram &&
         f.kind != kindPhase;
}

std::string dataName(const TypeFields& f) {
  const char* const channels[] = {"", "Sm", "Rf", ""};
  const std::string channel = channels[f.channel];
  std::string name;
  // The kind has 7 bits and only the low 5 choose the name, so 4 and 36 are both AB. The channel
  // is appended: kind 1 of channel 1 is ScSm, kind 4 of channel 2 is ABRf.
  switch (f.kind % 32) {
    case kindSingleChannel: return "Sc" + channel;
    case kindInterferogram: return "Ig" + channel;
    case kindPhase: return "Ph" + channel;
    case 4: name = "AB"; break;
    case 5: name = "TR"; break;
    case 6: name = "KM"; break;
    case 7: name = "TRC"; break;
    case 8: name = "GCIG"; break;
    case 9: name = "GCSC"; break;
    case 10: name = "RAM"; break;
    case 11: name = "EMI"; break;
    case 12: name = "RFL"; break;
    case 14: name = "POW"; break;
    case 15: name = "LRF"; break;
    case 16: name = "ATR"; break;
    case 17: name = "PAS"; break;
    case 18: name = "ARITR"; break;
    case 19: name = "ARIAB"; break;
    case 22: name = "MAT"; break;
    default: name = "KIND" + std::to_string(f.kind % 32); break;
  }
  return f.channel == 3 ? name : name + channel;
}

// What a directory entry is, for messages.
std::string entryName(const Entry& entry) {
  const TypeFields f = fieldsOf(entry.type);
  std::string name = "directory entry " + std::to_string(entry.number);
  if (f.kind == kindDirectory && f.parameterClass == 0) return name + " (the directory)";
  if (f.parameterClass == 0 && f.kind == 0) {
    return name + (f.extension == 5 ? " (history)" : " (compound information)");
  }
  if (f.parameterClass == 0) return name + " (" + dataName(f) + " data)";
  if (f.parameterClass == classStatus) return name + " (" + dataName(f) + " data status)";
  return name + " (parameters of class " + std::to_string(f.parameterClass) + ")";
}

std::string xUnitName(std::string_view unit) {
  if (unit == "WN") return "cm-1";
  if (unit == "MI") return "um";
  if (unit == "LGW") return "log(cm-1)";
  if (unit == "MIN") return "min";
  if (unit == "PNT") return "points";
  return latin1AsUtf8(unit);
}

std::string yUnitName(const TypeFields& f) {
  switch (f.kind % 32) {
    case 4: return "absorbance";
    case 5: return "transmittance";
    case 6: return "kubelka-munk";
    case 12: return "reflectance";
    case 15: return "log(1/R)";
    default: return "";
  }
}

// The optional fields have no usable default, and readOpus makes an obstacle of a missing one.
// Without DPF the values are taken as float32, without CSF the scale is 1.
struct Status {
  std::optional<std::int64_t> points;  // NPT
  std::int64_t format = 1;             // DPF
  std::optional<double> first;         // FXV
  std::optional<double> last;          // LXV
  double scale = 1;                    // CSF
  std::string xUnit, date, time;
};

// Calls take(name, type, value) for each parameter of a block up to END; false where an
// entry runs past the block (what came before it is kept).
template <typename Take>
bool walkParameters(const FieldBytes& bytes, const Entry& entry, Take take) {
  // Each parameter is a 4-byte name, a 16-bit type, a 16-bit length in 2-byte words, then the
  // value: a float64 has length 4 and takes 16 bytes in all. Every turn moves on by at least 8
  // bytes, so the walk ends even on zero lengths. A block that stops without END, with fewer than
  // 8 bytes left, still counts as whole.
  std::uint64_t at = entry.offset;
  const std::uint64_t end = entry.offset + entry.bytes;
  while (at + 8 <= end) {
    const std::string_view name = bytes.text(at, 4);
    if (name == "END") return true;
    const int type = bytes.i16(at + 4);
    const std::int64_t words = bytes.i16(at + 6);
    // A negative length is refused before the cast, which would turn it into a huge one.
    if (words < 0 || at + 8 + 2 * static_cast<std::uint64_t>(words) > end) return false;
    take(name, type, at + 8, 2 * static_cast<std::uint64_t>(words));
    at += 8 + 2 * static_cast<std::uint64_t>(words);
  }
  return true;
}

Status statusOf(const FieldBytes& bytes, const Entry& entry, std::vector<std::string>& warnings) {
  Status status;
  const bool whole = walkParameters(
      bytes, entry, [&](std::string_view name, int type, std::uint64_t at, std::uint64_t size) {
        // The size is tested so that a short value does not read into the next parameter. A
        // parameter whose type does not fit its name is passed over, and where a name is repeated
        // the last one holds.
        if (type == 0 && size >= 4) {
          const std::int64_t value = bytes.i32(at);
          if (name == "NPT") status.points = value;
          if (name == "DPF") status.format = value;
        } else if (type == 1 && size >= 8) {
          const double value = bytes.f64(at);
          if (name == "FXV") status.first = value;
          if (name == "LXV") status.last = value;
          if (name == "CSF") status.scale = value;
        } else if (type >= 2) {
          const std::string text = latin1AsUtf8(bytes.text(at, size));
          if (name == "DXU") status.xUnit = xUnitName(text);
          if (name == "DAT") status.date = text;
          if (name == "TIM") status.time = text;
        }
      });
  // Only a warning: the parameters read so far may be enough, and if NPT, FXV or LXV is among the
  // lost ones, readOpus refuses the block for that.
  if (!whole) {
    warnings.push_back(entryName(entry) +
                       ": a parameter runs past the block's end; the rest "
                       "of the block is not read");
  }
  return status;
}

std::string sampleName(const FieldBytes& bytes, const std::vector<Entry>& entries) {
  // The first sample block with a name that is not blank wins. A damaged block is passed over
  // without a warning, because readOpus falls back on the file name for the title.
  for (const Entry& entry : entries) {
    if (fieldsOf(entry.type).parameterClass != classSampleOrigin) continue;
    std::string found;
    (void)walkParameters(
        bytes, entry, [&](std::string_view name, int type, std::uint64_t at, std::uint64_t size) {
          if (name == "SNM" && type >= 2) found = latin1AsUtf8(bytes.text(at, size));
        });
    while (!found.empty() && found.back() == ' ') found.pop_back();
    if (!found.empty()) return found;
  }
  return {};
}

// The directory's entries in order, each inside the file and clear of the header and the
// directory; or the problem.
std::string readDirectory(const FieldBytes& bytes, std::vector<Entry>& entries) {
  const std::uint64_t size = bytes.size();
  if (size < headerBytes) return "the file is too short for an OPUS header (24 bytes)";
  if (!bytes.bytes().starts_with(magic)) return "the file does not begin with the OPUS magic";
  const std::int64_t at = bytes.i32(12);
  const std::int64_t capacity = bytes.i32(16);
  const std::int64_t used = bytes.i32(20);
  // The signed tests come first, so that a negative offset or capacity is refused before the
  // casts. In 64 bits the sum cannot overflow: a directory at 24 with 40 entries ends at 504, and
  // the largest capacity needs about 26 GB.
  if (at < static_cast<std::int64_t>(headerBytes) || capacity < 1 ||
      static_cast<std::uint64_t>(at) + entryBytes * static_cast<std::uint64_t>(capacity) > size) {
    return "the directory at byte " + std::to_string(at) + " (" + std::to_string(capacity) +
           " entries) does not lie inside the file (" + std::to_string(size) + " bytes)";
  }
  const auto directoryAt = static_cast<std::uint64_t>(at);
  const std::uint64_t directoryEnd =
      directoryAt + entryBytes * static_cast<std::uint64_t>(capacity);
  // A used count outside 1 to capacity is ignored and the whole capacity is walked; the entry with
  // offset 0 then ends the list.
  const std::int64_t count = used > 0 && used <= capacity ? used : capacity;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::uint64_t field = directoryAt + entryBytes * static_cast<std::uint64_t>(k);
    Entry entry;
    entry.number = static_cast<std::size_t>(k + 1);
    entry.type = bytes.u32(field) & typeMask;
    const std::int64_t length = bytes.i32(field + 4);
    const std::int64_t offset = bytes.i32(field + 8);
    if (offset == 0) break;
    // A zero type is a gap, not the end; the entries after it keep their place in the numbering.
    if (entry.type == 0) continue;
    // Negative values become 0 only to make the casts valid. The checks below test the signed
    // originals, so such an entry is still refused, and with its own numbers in the message.
    entry.offset = static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0));
    entry.bytes = 4 * static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0));
    const std::string name = entryName(entry);
    if (offset < static_cast<std::int64_t>(headerBytes)) {
      return name + " at byte " + std::to_string(offset) + " overlaps the file header";
    }
    if (length < 0 || entry.offset + entry.bytes > size) {
      return name + " at byte " + std::to_string(offset) + ", " + std::to_string(length) +
             " words, runs past the end of the file (" + std::to_string(size) + " bytes)";
    }
    // The directory has an entry for itself, which necessarily overlaps it.
    const bool directory = fieldsOf(entry.type).kind == kindDirectory;
    if (!directory && entry.offset < directoryEnd && entry.offset + entry.bytes > directoryAt) {
      return name + " at byte " + std::to_string(offset) + " overlaps the directory";
    }
    entries.push_back(entry);
  }
  return {};
}

struct DataBlock {
  Entry entry;
  TypeFields fields{};
  std::optional<Entry> status;
};

// The status block of each data block: the one with the same type in the status class, the
// n-th data block of a type with the n-th status block of it.
std::vector<DataBlock> pairBlocks(const std::vector<Entry>& entries) {
  std::vector<DataBlock> blocks;
  std::vector<bool> used(entries.size(), false);
  for (const Entry& entry : entries) {
    const TypeFields f = fieldsOf(entry.type);
    if (!isData(f)) continue;
    DataBlock block{entry, f, std::nullopt};
    // isData let only parameterClass 0 through, so setting the class bits is enough: data of type
    // 0x100F look for status 0x101F.
    const std::uint32_t statusType = entry.type | (std::uint32_t{classStatus} << 4);
    // All entries are searched, since a status block may come before or after its data. Marking it
    // used leaves the next one for the next data block of that type. A data block without a match
    // is kept, for readOpus to explain.
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (!used[k] && entries[k].type == statusType) {
        used[k] = true;
        block.status = entries[k];
        break;
      }
    }
    blocks.push_back(block);
  }
  return blocks;
}

// Prefers the last ratioed result, then the last single-channel sample spectrum, then the first
// block that can be read. If none can, the answer is 0 and readOpus reports the obstacle of the
// first block. The two lists must be of the same length and order.
std::size_t defaultChoice(const std::vector<VendorBlock>& listed,
                          const std::vector<DataBlock>& blocks) {
  std::optional<std::size_t> ratioed, sample, first;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!listed[k].obstacle.empty()) continue;
    const TypeFields& f = blocks[k].fields;
    if (isRatioed(f)) ratioed = k;
    if (f.channel == 1 && f.kind == kindSingleChannel) sample = k;
    if (!first) first = k;
  }
  return ratioed ? *ratioed : sample ? *sample : first ? *first : 0;
}

}  // namespace

// Needs only the first 24 bytes and the size of the whole file, so head may end before the
// directory begins. The limits on the directory are those of readDirectory.
bool looksLikeOpus(std::string_view head, std::int64_t fileSize) {
  if (head.size() < headerBytes || !head.starts_with(magic) || fileSize < 0) return false;
  const FieldBytes bytes(head, false);
  const std::int64_t at = bytes.i32(12);
  const std::int64_t capacity = bytes.i32(16);
  return at >= static_cast<std::int64_t>(headerBytes) && capacity >= 1 &&
         at + static_cast<std::int64_t>(entryBytes) * capacity <= fileSize;
}

VendorContent readOpus(std::string_view data, const VendorRequest& request) {
  VendorContent content;
  const FieldBytes bytes(data, false);
  std::vector<Entry> entries;
  content.problem = readDirectory(bytes, entries);
  if (content.failed()) return content;

  const std::vector<DataBlock> blocks = pairBlocks(entries);
  std::vector<Status> statuses;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const DataBlock& block = blocks[k];
    VendorBlock listed;
    listed.number = static_cast<std::int64_t>(k + 1);
    listed.name = dataName(block.fields);
    Status status;
    if (block.status) status = statusOf(bytes, *block.status, content.warnings);
    const std::string name = "block " + std::to_string(k + 1) + " (" + listed.name + ")";
    // The order matters: the tests further down dereference points, which the ones before have
    // shown to be there.
    if (block.fields.extension == extensionSeries) {
      listed.obstacle = name + " is a series of spectra (3-D data), which is not read";
    } else if (!block.status) {
      listed.obstacle = name + " has no data status block (NPT, FXV, LXV)";
    } else if (!status.points || !status.first || !status.last) {
      listed.obstacle = name + ": its data status block lacks " +
                        std::string(!status.points  ? "NPT"
                                    : !status.first ? "FXV"
                                                    : "LXV");
    } else if (*status.points < 1 ||
               static_cast<std::uint64_t>(*status.points) > block.entry.bytes / 4) {
      // Both formats take 4 bytes a value, so a block of 4000 bytes holds 1000: an NPT of 1001 is
      // refused, one of 998 is accepted.
      listed.obstacle = name + " holds " + std::to_string(block.entry.bytes / 4) +
                        " values, its NPT claims " + std::to_string(*status.points);
    } else if (status.format != 1 && status.format != 2) {
      listed.obstacle =
          name + ": DPF " + std::to_string(status.format) + " is neither 1 (float32) nor 2 (int32)";
    }
    // Filled in for blocks with an obstacle too, as far as known, so that the listing can show
    // them.
    if (status.points) listed.points = *status.points;
    listed.firstX = status.first.value_or(0);
    listed.lastX = status.last.value_or(0);
    listed.xUnits = status.xUnit;
    content.blocks.push_back(listed);
    statuses.push_back(status);
  }
  if (blocks.empty()) {
    content.problem = "the directory lists no data block";
    return content;
  }

  std::size_t chosen = defaultChoice(content.blocks, blocks);
  if (!request.block.empty()) {
    const std::int64_t number = blockNumber(request.block);
    std::optional<std::size_t> named;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      // Without a break the last block of that name is taken, the same preference as in
      // defaultChoice. A valid number goes before a name.
      if (content.blocks[k].name == request.block) named = k;
    }
    if (number >= 1 && number <= static_cast<std::int64_t>(blocks.size())) {
      chosen = static_cast<std::size_t>(number - 1);
    } else if (named) {
      chosen = *named;
    } else {
      std::string names;
      for (const VendorBlock& listed : content.blocks) {
        // The blank and the comma make it a whole-name search: AB is not taken for listed just
        // because ABSm is.
        if (names.find(" " + listed.name + ",") == std::string::npos)
          names += " " + listed.name + ",";
      }
      names.pop_back();
      content.problem = "--block '" + request.block + "' names no data block of the file (1 to " +
                        std::to_string(blocks.size()) + "," + names + ")";
      return content;
    }
  }
  // Also reached by default when no block can be read. Past this point NPT, FXV and LXV are known
  // to be present and NPT to fit the block.
  if (!content.blocks[chosen].obstacle.empty()) {
    content.problem = content.blocks[chosen].obstacle;
    return content;
  }

  const DataBlock& block = blocks[chosen];
  const Status& status = statuses[chosen];
  const auto points = static_cast<std::uint64_t>(*status.points);
  // In the compact form the values are the last 4 x NPT bytes of the block: at offset 1000 with
  // 4100 bytes and 1000 points they begin at 1100. NPT was checked against the block's size, so
  // the subtraction cannot go below its offset.
  const std::uint64_t at = block.fields.extension == extensionCompact
                               ? block.entry.offset + block.entry.bytes - 4 * points
                               : block.entry.offset;
  SpectrumTable& table = content.table;
  content.stored.push_back({at, points,
                            status.format == 1 ? StoredForm::float32 : StoredForm::int32, false,
                            status.scale});
  // With valuesLater table.values stays empty, and the entry just added to content.stored tells
  // the caller where the values lie, in what form and with what scale.
  if (!request.valuesLater) {
    table.values.resize(points);
    decodeStoredValues(data, 0, content.stored.front(), 0, points, table.values.data());
  }
  table.wavelengths.reserve(points);
  // FXV 4000, LXV 400 and 1801 points give a step of -2, so a falling axis stays falling. A single
  // point has no interval to divide by and sits at FXV.
  const double step =
      points > 1 ? (*status.last - *status.first) / static_cast<double>(points - 1) : 0;
  for (std::uint64_t k = 0; k < points; ++k) {
    // Multiplied out from the first value rather than added up, so that rounding errors do not
    // pile up along the axis.
    table.wavelengths.push_back(*status.first + static_cast<double>(k) * step);
  }
  std::string title = sampleName(bytes, entries);
  if (title.empty()) title = request.fileName;
  table.titles.push_back(title);
  table.xUnits = status.xUnit;
  table.yUnits = yUnitName(block.fields);
  table.metadata.emplace_back("block", content.blocks[chosen].name);
  if (!status.date.empty()) table.metadata.emplace_back("date", status.date);
  if (!status.time.empty()) table.metadata.emplace_back("time", status.time);
  content.taken.push_back(static_cast<std::int64_t>(chosen + 1));
  return content;
}

}  // namespace specrange
