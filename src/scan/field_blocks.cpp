/*
 * Chooses how blocks are classified and passes the masks on to the field search. The processor is
 * probed once, the classifiers it can run are listed from slowest to fastest, and classifyBlock
 * keeps to the last. findFields must then see the blocks in order, since each call starts from the
 * carry the one before it left.
 */
#include "scan/field_blocks.h"

#include "scan/field_blocks_core.h"
#if defined(SPECRANGE_X86_SCAN)
#include "scan/field_blocks_x86.h"
#endif

namespace specrange {
namespace {

BlockMasks classifyPortable(const unsigned char* block) { return classifyPortableBlock(block); }

struct ClassifierTable {
  // One slot for each add call in findClassifiers; add does not check the bound, so a fifth
  // classifier needs a larger array.
  BlockClassifier classifiers[4];
  std::size_t count = 0;

  void add(BlockClassifier classifier) { classifiers[count++] = classifier; }
};

ClassifierTable findClassifiers() {
  ClassifierTable table;
  table.add({"portable", classifyPortable});
#if defined(SPECRANGE_X86_SCAN)
  const x86::VectorLevel level = x86::processorLevel();
  table.add({"sse2", x86::classifySse2});
  if (level >= x86::VectorLevel::avx2) table.add({"avx2", x86::classifyAvx2});
  if (level >= x86::VectorLevel::avx512) table.add({"avx512", x86::classifyAvx512});
#endif
  return table;
}

const ClassifierTable& classifierTable() {
  // Built on the first call and kept until the program ends, so the spans blockClassifiers returns
  // stay valid.
  static const ClassifierTable table = findClassifiers();
  return table;
}

}  // namespace

#if defined(SPECRANGE_X86_SCAN)
x86::VectorLevel x86::processorLevel() {
  __builtin_cpu_init();
  // The wider files are also built for the bit counts and the carry-less multiplication, which
  // every processor with those vector instructions has.
  const bool bitInstructions = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                               __builtin_cpu_supports("pclmul");
  // With avx2 present but one of the bit instructions absent the level is still sse2, because the
  // wider code needs both.
  if (!bitInstructions || !__builtin_cpu_supports("avx2")) return VectorLevel::sse2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    return VectorLevel::avx512;
  }
  return VectorLevel::avx2;
}
#endif

BlockFields findFields(const BlockMasks& masks, BlockCarry& carry) {
  return findFieldsIn(masks, carry);
}

std::span<const BlockClassifier> blockClassifiers() {
  const ClassifierTable& table = classifierTable();
  return {table.classifiers, table.count};
}

BlockMasks classifyBlock(const unsigned char* block) {
  static const auto fastest = blockClassifiers().back().classify;
  return fastest(block);
}

}  // namespace specrange
