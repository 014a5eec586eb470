#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace specrange {

// The escape sequences that the terminal's keys send, each without its leading ESC, as a tree:
// one node per byte, the alternatives for a byte in a sibling list, what may follow below it.
// It is built once from the terminal description and only read afterwards, so matching looks
// at one sibling list per byte and allocates nothing.

// A capability's string in the terminal description, or nullptr when the description lacks it.
using CapabilityLookup = std::function<const char*(const char* capabilityName)>;

struct KeyCapability {
  const char* name;
  std::uint16_t code;
};
// Entered in this order; 0x100 + scan code for the extended keys.
extern const std::array<KeyCapability, 22> keyCapabilityTable;

// Not a key: a mouse report starts with these bytes and three more follow.
inline constexpr std::uint16_t mousePrefixCode = 0x200;

class KeySequenceTree {
 public:
  static constexpr int noNode = -1;
  struct Node {
    unsigned char byte = 0;
    std::uint16_t code = 0;  // 0: no sequence ends here
    int firstChild = noNode;
    int nextSibling = noNode;
  };

  // Enters every key capability that the description has, then the mouse prefix "[M".
  void build(const CapabilityLookup& lookup);
  // Enters a sequence given without its ESC. A sequence whose whole path exists already (a
  // duplicate, or a prefix of one entered before) is left out, so the earlier one keeps its
  // code and a longer sequence stays recognisable.
  void enter(std::string_view sequence, std::uint16_t code);
  bool empty() const { return nodes_.empty(); }

  // The node for byte among the children of parent (noNode: among the first bytes), or noNode.
  int find(int parent, unsigned char byte) const;
  const Node& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }

 private:
  int& firstOf(int parent) { return parent == noNode ? root_ : nodeAt(parent).firstChild; }
  Node& nodeAt(int index) { return nodes_[static_cast<std::size_t>(index)]; }

  std::vector<Node> nodes_;
  int root_ = noNode;
};

}  // namespace specrange
