// The tree shared by the palette builders: each value descends through inner nodes to a
// leaf that gathers its sum and count; the least used branches of the deepest inner
// level are merged whenever the leaves exceed the limit, and at the end leaves near fixed
// palette colours are pruned and the leaf means fill the free slots.
#pragma once

#include <cstdint>

#include "pixels/Palette.h"
#include "pixels/SampleArithmetic.h"

namespace ov {

// The node fields both trees share. Counters are 64-bit so that any image is counted
// exactly, however many channels feed the gray tree.
template <class Node>
struct QuantizerNodeBase : LibraryAllocated {
  std::uint16_t level = 0;
  std::int32_t isLeaf = 0;
  std::uint64_t passCount = 0;   // pixels that passed through while an inner node
  std::uint64_t pixelCount = 0;  // pixels gathered as a leaf
  Node* prev = nullptr;          // level-list links
  Node* next = nullptr;
  Node* parent = nullptr;
};

struct GrayOctreeNode : QuantizerNodeBase<GrayOctreeNode> {
  std::uint64_t sum = 0;
  GrayOctreeNode* children[4] = {};
};

struct ColorOctreeNode : QuantizerNodeBase<ColorOctreeNode> {
  std::uint64_t sumR = 0, sumG = 0, sumB = 0;
  ColorOctreeNode* children[8] = {};
};

// Traits supply: Node, Value, kChildren, kLeafLevel, ChildIndex(value, level),
// AddValue(node, value), Merge(into, from), ClearSums(node), Mean(node) -> Value,
// EntryValue(entry word), IsNear(mean, fixed, level) and Write(mean) -> entry word.
template <class Traits>
class QuantizerTree {
 public:
  using Node = typename Traits::Node;
  using Value = typename Traits::Value;

  QuantizerTree() = default;
  ~QuantizerTree() { FreeChildren(&root); }
  QuantizerTree(const QuantizerTree&) = delete;
  QuantizerTree& operator=(const QuantizerTree&) = delete;

  int Insert(const Value& value);
  // Merges the children of one inner node into it; false when there was nothing to
  // merge (the root is the only leaf, or the tree is empty), so every reducing loop ends.
  bool Reduce();
  // Prunes near the palette's fixed colours, reduces to its free slots, fills them.
  void Emit(Palette& palette);
  // Back to an empty inner root.
  void Clear();

  std::uint32_t leafCount = 0;
  std::uint32_t maxLeaves = 0;
  Node* levelLists[5] = {};
  Node root;

 private:
  void PushFront(Node* n);
  void Unlink(Node* n);
  void Detach(Node* n);
  void FreeChildren(Node* n);
  void Absorb(Node* into, Node* n);
  bool HasChildren(const Node* n) const;
  void PruneNear(const Value& fixed);
  void FillFree(Node* n, Palette& palette, std::int32_t& cursor);
  static Value MeanOf(const Node* n);
};

template <class Traits>
int QuantizerTree<Traits>::Insert(const Value& value) {
  Node* path[Traits::kLeafLevel + 1];
  std::int32_t depth = 0, firstCreated = -1;
  Node* node = &root;
  while (!node->isLeaf) {
    ++node->passCount;
    path[depth++] = node;
    Node*& slot = node->children[Traits::ChildIndex(value, node->level)];
    if (!slot) {
      Node* child = new (std::nothrow) Node;
      if (!child) {
        // Undo this pixel: its passes, and the inner nodes made for it, which would
        // otherwise stay without children and later become empty leaves.
        for (std::int32_t i = 0; i < depth; ++i) --path[i]->passCount;
        if (firstCreated >= 0) {
          for (std::int32_t i = depth - 1; i >= firstCreated; --i) {
            Detach(path[i]);
            delete path[i];
          }
        }
        return 1;
      }
      child->level = static_cast<std::uint16_t>(node->level + 1);
      child->isLeaf = child->level == Traits::kLeafLevel;
      child->parent = node;
      slot = child;
      if (child->isLeaf)
        ++leafCount;
      else
        PushFront(child);
      if (firstCreated < 0) firstCreated = depth;
    }
    node = slot;
  }
  Traits::AddValue(*node, value);
  ++node->pixelCount;
  while (leafCount > maxLeaves)
    if (!Reduce()) break;
  return 0;
}

template <class Traits>
bool QuantizerTree<Traits>::Reduce() {
  Node* victim = nullptr;
  for (int level = Traits::kLeafLevel - 1; level >= 1 && !victim; --level) {
    // The smallest pass count; ties go to the node nearest the front, the newest.
    for (Node* n = levelLists[level]; n; n = n->next)
      if (!victim || n->passCount < victim->passCount) victim = n;
  }
  if (!victim) {
    if (root.isLeaf || !HasChildren(&root)) return false;
    victim = &root;
  }
  for (Node*& child : victim->children) {
    if (!child) continue;
    Absorb(victim, child);
    child = nullptr;
  }
  victim->isLeaf = 1;
  ++leafCount;
  if (victim != &root) Unlink(victim);
  return true;
}

template <class Traits>
void QuantizerTree<Traits>::Emit(Palette& palette) {
  if (palette.entries) {
    const std::uint32_t free = static_cast<std::uint32_t>(palette.FreeEntryCount());
    if (leafCount > free) {
      for (std::uint16_t i = 0; i < palette.count; ++i)
        if (EntryFlag(palette.entries[i]) == EntryFixed) PruneNear(Traits::EntryValue(palette.entries[i]));
      while (leafCount > free)
        if (!Reduce()) break;
    }
    std::int32_t cursor = 0;
    FillFree(&root, palette, cursor);
  }
  palette.FreeMaps();
}

template <class Traits>
void QuantizerTree<Traits>::Clear() {
  FreeChildren(&root);
  for (Node*& list : levelLists) list = nullptr;
  leafCount = 0;
  root = Node();
}

template <class Traits>
void QuantizerTree<Traits>::PushFront(Node* n) {
  n->prev = nullptr;
  n->next = levelLists[n->level];
  if (n->next) n->next->prev = n;
  levelLists[n->level] = n;
}

template <class Traits>
void QuantizerTree<Traits>::Unlink(Node* n) {
  if (n->prev)
    n->prev->next = n->next;
  else if (levelLists[n->level] == n)
    levelLists[n->level] = n->next;
  if (n->next) n->next->prev = n->prev;
  n->prev = n->next = nullptr;
}

// Takes an inner node without children out of the tree (not freed).
template <class Traits>
void QuantizerTree<Traits>::Detach(Node* n) {
  Unlink(n);
  for (Node*& c : n->parent->children)
    if (c == n) c = nullptr;
}

template <class Traits>
void QuantizerTree<Traits>::FreeChildren(Node* n) {
  for (Node*& child : n->children) {
    if (!child) continue;
    FreeChildren(child);
    delete child;
    child = nullptr;
  }
}

// Adds the sums and counts of n and everything below it to `into`, then frees them. The
// victims of Reduce have only leaves below them; deeper nodes are handled all the same.
template <class Traits>
void QuantizerTree<Traits>::Absorb(Node* into, Node* n) {
  for (Node*& child : n->children) {
    if (!child) continue;
    Absorb(into, child);
    child = nullptr;
  }
  Traits::Merge(*into, *n);
  into->pixelCount += n->pixelCount;
  if (n->isLeaf)
    --leafCount;
  else
    Unlink(n);
  delete n;
}

template <class Traits>
bool QuantizerTree<Traits>::HasChildren(const Node* n) const {
  for (const Node* child : n->children)
    if (child) return true;
  return false;
}

template <class Traits>
typename Traits::Value QuantizerTree<Traits>::MeanOf(const Node* n) {
  return Traits::Mean(*n);
}

template <class Traits>
void QuantizerTree<Traits>::PruneNear(const Value& fixed) {
  Node* node = &root;
  while (!node->isLeaf) {
    node = node->children[Traits::ChildIndex(fixed, node->level)];
    if (!node) return;
  }
  if (node->pixelCount == 0 || !Traits::IsNear(MeanOf(node), fixed, node->level)) return;
  --leafCount;
  if (node == &root) {
    // The fixed colour already stands for the whole image: the tree is left empty.
    root = Node();
    return;
  }
  Node* parent = node->parent;
  for (Node*& c : parent->children)
    if (c == node) c = nullptr;
  delete node;
  while (parent != &root && !HasChildren(parent)) {
    Node* up = parent->parent;
    Detach(parent);
    delete parent;
    parent = up;
  }
}

template <class Traits>
void QuantizerTree<Traits>::FillFree(Node* n, Palette& palette, std::int32_t& cursor) {
  if (n->isLeaf) {
    if (n->pixelCount == 0) return;
    while (cursor < palette.count && EntryFlag(palette.entries[cursor]) != EntryFree) ++cursor;
    if (cursor >= palette.count) return;
    palette.entries[cursor++] = Traits::Write(MeanOf(n));
    return;
  }
  for (Node* child : n->children)
    if (child) FillFree(child, palette, cursor);
}

// A leaf's mean in unsigned integer division with halves rounded up.
inline std::uint64_t RoundedMean(std::uint64_t sum, std::uint64_t count) { return (sum + count / 2) / count; }

// The gray tree: four children per node by two bits of the level, leaves at level 4.
struct GrayTreeTraits {
  using Node = GrayOctreeNode;
  using Value = std::int32_t;
  static constexpr int kLeafLevel = 4;
  static int ChildIndex(Value g, int level) { return (g >> (6 - 2 * level)) & 3; }
  static void AddValue(Node& n, Value g) { n.sum += static_cast<std::uint64_t>(g); }
  static void Merge(Node& into, const Node& from) { into.sum += from.sum; }
  static Value Mean(const Node& n) { return static_cast<Value>(RoundedMean(n.sum, n.pixelCount)); }
  // Fixed entries are compared by their luma, gray or not.
  static Value EntryValue(std::uint32_t e) { return Luma(EntryRed(e), EntryGreen(e), EntryBlue(e)); }
  static bool IsNear(Value mean, Value fixed, int level) {
    static const std::int32_t kLimit[5] = {126, 30, 6, 0, 2};
    const std::int32_t d = mean - fixed;
    return d * d < kLimit[level] * kLimit[level];
  }
  static std::uint32_t Write(Value g) {
    return PaletteEntry(static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(g));
  }
};

// The colour tree: eight children per node by one bit of each component, leaves at level 5.
struct ColorTreeTraits {
  using Node = ColorOctreeNode;
  using Value = RgbSample;
  static constexpr int kLeafLevel = 5;
  static int ChildIndex(const Value& c, int level) {
    const int bit = 7 - level;
    return ((c.r >> bit) & 1) << 2 | ((c.g >> bit) & 1) << 1 | ((c.b >> bit) & 1);
  }
  static void AddValue(Node& n, const Value& c) {
    n.sumR += static_cast<std::uint64_t>(c.r);
    n.sumG += static_cast<std::uint64_t>(c.g);
    n.sumB += static_cast<std::uint64_t>(c.b);
  }
  static void Merge(Node& into, const Node& from) {
    into.sumR += from.sumR;
    into.sumG += from.sumG;
    into.sumB += from.sumB;
  }
  static Value Mean(const Node& n) {
    return Value{static_cast<std::int32_t>(RoundedMean(n.sumR, n.pixelCount)),
                 static_cast<std::int32_t>(RoundedMean(n.sumG, n.pixelCount)),
                 static_cast<std::int32_t>(RoundedMean(n.sumB, n.pixelCount))};
  }
  static Value EntryValue(std::uint32_t e) { return Value{EntryRed(e), EntryGreen(e), EntryBlue(e)}; }
  // Within the half-width of the leaf's cube on each axis: 3 (2^(7-L) - 1)^2.
  static bool IsNear(const Value& mean, const Value& fixed, int level) {
    const std::int32_t dr = mean.r - fixed.r, dg = mean.g - fixed.g, db = mean.b - fixed.b;
    const std::int32_t half = (1 << (7 - level)) - 1;
    return dr * dr + dg * dg + db * db < 3 * half * half;
  }
  static std::uint32_t Write(const Value& c) {
    return PaletteEntry(static_cast<std::uint32_t>(c.r), static_cast<std::uint32_t>(c.g),
                        static_cast<std::uint32_t>(c.b));
  }
};

}  // namespace ov
