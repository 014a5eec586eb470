/*
 * Builds the tree of key sequences from the terminal description and finds a byte among a node's
 * children. Nodes sit in one vector and link to each other by index, so the links survive its
 * growth. Building must come before searching, since an empty tree matches nothing.
 */
#include "term/key_sequence_tree.h"

#include <cstring>

#include "term/key_codes.h"

namespace specrange {

// Order matters when two capabilities share a sequence: if "kh" and "@7" are equal, the key stays
// Home.
const std::array<KeyCapability, 22> keyCapabilityTable = {{
    {"ku", keyCodeFor(ScanCode::up)},
    {"kd", keyCodeFor(ScanCode::down)},
    {"kl", keyCodeFor(ScanCode::left)},
    {"kr", keyCodeFor(ScanCode::right)},
    {"kI", keyCodeFor(ScanCode::insert)},
    {"kD", keyCodeFor(ScanCode::del)},
    {"kh", keyCodeFor(ScanCode::home)},
    {"@7", keyCodeFor(ScanCode::end)},
    {"kP", keyCodeFor(ScanCode::pageUp)},
    {"kN", keyCodeFor(ScanCode::pageDown)},
    {"k1", keyCodeFor(ScanCode::f1)},
    {"k2", keyCodeFor(ScanCode::f2)},
    {"k3", keyCodeFor(ScanCode::f3)},
    {"k4", keyCodeFor(ScanCode::f4)},
    {"k5", keyCodeFor(ScanCode::f5)},
    {"k6", keyCodeFor(ScanCode::f6)},
    {"k7", keyCodeFor(ScanCode::f7)},
    {"k8", keyCodeFor(ScanCode::f8)},
    {"k9", keyCodeFor(ScanCode::f9)},
    {"k;", keyCodeFor(ScanCode::f10)},
    {"kT", 9},
    {"kb", 8},
}};

void KeySequenceTree::build(const CapabilityLookup& lookup) {
  for (const KeyCapability& key : keyCapabilityTable) {
    const char* sequence = lookup(key.name);
    // A key that sends a single byte (Backspace as 127 or 8, typically) needs no entry: it
    // already arrives as that byte.
    if (sequence == nullptr || std::strlen(sequence) < 2) continue;
    enter(std::string_view(sequence).substr(1), key.code);
  }
  // Entered last, so a key capability with these same bytes keeps its own code.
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
      // Looked up again after the push, which may have moved the nodes; the new node becomes the
      // head of the sibling list.
      firstOf(parent) = found;
      created = true;
    }
    parent = found;
  }
  // Entering "[A" after "[A~" creates nothing, so 'A' keeps code 0 and the decoder goes on to '~'.
  if (created) nodeAt(parent).code = code;
}

int KeySequenceTree::find(int parent, unsigned char byte) const {
  int index = parent == noNode ? root_ : node(parent).firstChild;
  while (index != noNode && node(index).byte != byte) index = node(index).nextSibling;
  return index;
}

}  // namespace specrange
