// The JCAMP-DX reader on any bytes, with small limits so that no input can take long or much
// memory. The same bytes handed over in pieces of 1 to 256 bytes (so that a CR LF, a label or a
// number is cut anywhere) read exactly as from memory; counting without a sink finds the same
// blocks, points, warnings and problem; every table hands its sink as many values as it
// counts; the scan in chunks and parts of the piece size finds the same, and its parts decode
// again to the values read; where the parts read once are all taken, the file reads cleanly
// and they hold the values read; and the values read, written again as a plain block under a
// title that holds $$, come back bit for bit with that title. Repeat counts of any size take no
// more memory than the small point limit allows. The first byte chooses the piece size; the
// rest is the file.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/jcamp_reader.h"
#include "formats/jcamp_writer.h"
#include "property_check.h"

namespace {

using namespace specrange;
using specrange::fuzz::check;

class Anywhere final : public JcampRandomInput {
 public:
  explicit Anywhere(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t size) const override {
    const std::string_view part = bytes_.substr(static_cast<std::size_t>(offset), size);
    std::copy_n(part.data(), part.size(), into);
    return part.size();
  }

 private:
  std::string_view bytes_;
};

class Pieces final : public ByteInput {
 public:
  Pieces(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, bytes_.size()});
    std::copy_n(bytes_.data(), count, into);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

struct Collected final : JcampSink {
  void values(std::size_t spectrum, const float* y, std::size_t count) override {
    if (spectra.size() <= spectrum) spectra.resize(spectrum + 1);
    spectra[spectrum].insert(spectra[spectrum].end(), y, y + count);
  }
  void point(std::size_t spectrum, double, float y) override { values(spectrum, &y, 1); }
  std::vector<std::vector<float>> spectra;
};

std::string summary(const JcampContent& content) {
  std::string text = std::to_string(content.problem.line) + " " + content.problem.text + "\n";
  for (const JcampSpectrum& spectrum : content.spectra) {
    text += spectrum.title + " " + std::to_string(spectrum.points) + " " +
            std::to_string(spectrum.tableLine) + "\n";
  }
  for (const JcampNote& note : content.warnings) {
    text += std::to_string(note.line) + " " + note.text + "\n";
  }
  return text;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::isnan(a[k]) && std::isnan(b[k])) continue;
    if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  JcampLimits limits;
  limits.pointsPerTable = 1 << 14;
  limits.leastPointLimit = 1 << 12;
  limits.valuesPerPart = 64;
  limits.lineBytes = 4096;

  MemoryInput whole(bytes);
  Collected collected;
  const JcampContent content = readJcamp(whole, &collected, limits);
  const std::string read = summary(content);

  Pieces pieces(bytes, piece);
  Collected again;
  check(summary(readJcamp(pieces, &again, limits)) == read, "pieces read as the whole", read);
  MemoryInput counted(bytes);
  check(summary(readJcamp(counted, nullptr, limits)) == read, "counting finds the same", read);
  JcampLimits cut = limits;
  cut.scanChunkBytes = static_cast<std::int64_t>(piece);
  cut.resumeSpacing = static_cast<std::int64_t>(piece);
  const JcampContent scanned = scanJcamp(Anywhere(bytes), 1, cut);
  check(summary(scanned) == read, "the scan in parts finds the same", read);
  // Read once, as the import into a file reads: where the tally takes every part, the file
  // reads without a warning and the parts' values are the values read.
  if (std::optional<JcampPlan> plan = planJcamp(Anywhere(bytes), 1, cut)) {
    const JcampPlan reading = *plan;
    JcampTally tally(*plan, cut);
    std::vector<std::vector<float>> once(reading.content.spectra.size());
    std::vector<double> part;
    bool taken = true;
    for (std::size_t k = 0; k < reading.parts.size() && taken; ++k) {
      const JcampPartCount count = countJcampPart(Anywhere(bytes), reading, k, cut, &part);
      taken = tally.add(count);
      const std::size_t spectrum = reading.spans[reading.parts[k].span].spectrum;
      for (const double y : part) {
        once[spectrum].push_back(static_cast<float>(reading.content.spectra[spectrum].yFactor * y));
      }
    }
    if (taken && tally.finish()) {
      check(content.warnings.empty() && summary(plan->content) == read,
            "a file read once in parts reads cleanly as a whole", read);
      collected.spectra.resize(std::max(collected.spectra.size(), once.size()));
      for (std::size_t k = 0; k < once.size(); ++k) {
        check(sameBits(once[k], collected.spectra[k]), "the parts read once give the values", read);
      }
    }
  }

  if (content.failed()) return 0;

  collected.spectra.resize(content.spectra.size());
  for (std::size_t k = 0; k < scanned.spectra.size(); ++k) {
    const JcampSpectrum& spectrum = scanned.spectra[k];
    if (spectrum.table != JcampTable::evenX) continue;
    std::vector<float> decoded;
    std::vector<float> part;
    for (std::size_t r = 0; r < spectrum.resumes.size(); ++r) {
      const JcampResume& from = spectrum.resumes[r];
      const std::int64_t end =
          r + 1 < spectrum.resumes.size() ? spectrum.resumes[r + 1].offset : spectrum.tableEnd;
      const std::string problem =
          decodeJcampSegment(bytes.substr(static_cast<std::size_t>(from.offset),
                                          static_cast<std::size_t>(end - from.offset)),
                             from, spectrum.yFactor, part);
      check(problem.empty() && from.point == static_cast<std::int64_t>(decoded.size()),
            "a part decodes from its resume point", read);
      decoded.insert(decoded.end(), part.begin(), part.end());
    }
    check(sameBits(decoded, collected.spectra[k]), "the parts decode to the values read", read);
  }

  collected.spectra.resize(content.spectra.size());
  for (std::size_t k = 0; k < content.spectra.size(); ++k) {
    const std::vector<float>& values = collected.spectra[k];
    check(static_cast<std::int64_t>(values.size()) == content.spectra[k].points,
          "the sink gets every point counted", read);
    // Infinities are written as missing values.
    if (std::any_of(values.begin(), values.end(), [](float v) { return std::isinf(v); })) continue;
    std::string block;
    const std::string_view title = "t $$ 5";
    appendJcampBlock(block, {title, 0, 1, 1, static_cast<float>(values.size())}, values,
                     JcampForm::plain, JcampLabels{});
    MemoryInput written(block);
    Collected back;
    const JcampContent backContent = readJcamp(written, &back, limits);
    // (One point has no step, which the reading says.)
    check(!backContent.failed() && backContent.warnings.size() == (values.size() == 1 ? 1u : 0u),
          "a plain block reads cleanly", block.substr(0, 2000));
    check(backContent.spectra.size() == 1 && backContent.spectra[0].title == title &&
              backContent.spectra[0].increment() == (values.size() == 1 ? 0 : 1),
          "a plain block keeps its title and grid", block.substr(0, 2000));
    back.spectra.resize(1);
    check(sameBits(back.spectra[0], values), "a plain block comes back bit for bit",
          block.substr(0, 2000));
  }
  return 0;
}
