#include "term/key_sequence_tree.h"

#include <cstring>

namespace specrange {

const std::array<KeyCapability, 22> keyCapabilityTable = {{
    {"ku", 0x148}, {"kd", 0x150}, {"kl", 0x14B}, {"kr", 0x14D}, {"kI", 0x152}, {"kD", 0x153},
    {"kh", 0x147}, {"@7", 0x14F}, {"kP", 0x149}, {"kN", 0x151}, {"k1", 0x13B}, {"k2", 0x13C},
    {"k3", 0x13D}, {"k4", 0x13E}, {"k5", 0x13F}, {"k6", 0x140}, {"k7", 0x141}, {"k8", 0x142},
    {"k9", 0x143}, {"k;", 0x144}, {"kT", 9},     {"kb", 8},
}};

void KeySequenceTree::build(const CapabilityLookup& lookup) {
  for (const KeyCapability& key : keyCapabilityTable) {
    const char* sequence = lookup(key.name);
    // A key that sends a single byte (Backspace as 127 or 8, typically) needs no entry: it
    // already arrives as that byte.
    if (sequence == nullptr || std::strlen(sequence) < 2) continue;
    enter(std::string_view(sequence).substr(1), key.code);
  }
  enter("[M", mousePrefixCode);
}

void KeySequenceTree::enter(std::string_view sequence, std::uint16_t code) {
  int parent = noNode;
  bool created = false;
  for (const char raw : sequence) {
    const auto byte = static_cast<unsigned char>(raw);
    int found = find(parent, byte);
    if (found == noNode) {
      found = static_cast<int>(nodes_.size());
      nodes_.push_back(Node{byte, 0, noNode, firstOf(parent)});
      firstOf(parent) = found;
      created = true;
    }
    parent = found;
  }
  if (created) nodeAt(parent).code = code;
}

int KeySequenceTree::find(int parent, unsigned char byte) const {
  int index = parent == noNode ? root_ : node(parent).firstChild;
  while (index != noNode && node(index).byte != byte) index = node(index).nextSibling;
  return index;
}

}  // namespace specrange
