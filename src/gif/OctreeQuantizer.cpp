#include "gif/OctreeQuantizer.h"

namespace quorvale {

OctreeQuantizer::OctreeQuantizer() {
    // Live nodes stay few (at most 257 leaves plus their ancestors), so the
    // pool stays small: reduced children go back to a free list.
    nodes_.reserve(2048);
    NewNode(0);  // the root, index 0
}

std::int32_t OctreeQuantizer::NewNode(int depth) {
    std::int32_t index;
    if (!freeNodes_.empty()) {
        index = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[std::size_t(index)] = Node{};
    } else {
        index = std::int32_t(nodes_.size());
        nodes_.emplace_back();
        generation_.push_back(0);
    }
    if (depth == kDepth) {
        nodes_[std::size_t(index)].IsLeaf = true;
        ++leafCount_;
    } else {
        reducible_[depth].push_back(index);
    }
    return index;
}

void OctreeQuantizer::FreeNode(std::int32_t index) {
    ++generation_[std::size_t(index)];
    freeNodes_.push_back(index);
}

void OctreeQuantizer::AddColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Insert(r, g, b);
    while (leafCount_ > kMaxColors) Reduce();
}

std::int32_t OctreeQuantizer::Insert(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::int32_t node = 0;
    for (int depth = 0; !nodes_[std::size_t(node)].IsLeaf; ++depth) {
        const int shift = 7 - depth;
        const int child = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
        std::int32_t next = nodes_[std::size_t(node)].Child[child];
        if (next < 0) {
            next = NewNode(depth + 1);  // may grow nodes_: index, not reference
            nodes_[std::size_t(node)].Child[child] = next;
        }
        node = next;
    }
    Node& leaf = nodes_[std::size_t(node)];
    leaf.SumR += r;
    leaf.SumG += g;
    leaf.SumB += b;
    ++leaf.Count;
    return node;
}

// Turns the most recently created inner node of the deepest depth that still
// has inner nodes into a leaf. No inner node lies deeper, so all of its
// children are leaves.
void OctreeQuantizer::Reduce() {
    int depth = kDepth - 1;
    while (depth > 0 && reducible_[depth].empty()) --depth;
    if (reducible_[depth].empty()) return;  // only the root is left
    const std::int32_t index = reducible_[depth].back();
    reducible_[depth].pop_back();

    Node& node = nodes_[std::size_t(index)];
    int children = 0;
    for (std::int32_t& child : node.Child) {
        if (child < 0) continue;
        const Node& c = nodes_[std::size_t(child)];
        node.SumR += c.SumR;
        node.SumG += c.SumG;
        node.SumB += c.SumB;
        node.Count += c.Count;
        FreeNode(child);
        child = -1;
        ++children;
    }
    node.IsLeaf = true;
    leafCount_ += 1 - children;
}

// The same as AddColor for every pixel in order, without walking the tree
// for most of them. A pixel's path depends only on the top 6 bits of each
// channel, and the leaf a path ended in stays where that path ends for as
// long as it lives: adding a node never extends a path past a leaf, and a
// reduction that cuts a path short frees the leaf it ended in. So a leaf
// remembered for a 6-bit colour, still of the generation it had then, is
// where AddColor would put the pixel; adding to it creates no leaf, so no
// reduction follows.
void OctreeQuantizer::AddBitmap(const TBitmap32& bitmap) {
    struct Remembered {
        std::uint32_t Key = ~0u;  // the 18-bit colour; no colour is ~0
        std::int32_t Leaf = 0;
        std::uint32_t Generation = 0;
    };
    constexpr int kSlotBits = 12;  // 4096 colours, 48 KiB: a frame's recent colours, in the cache
    std::vector<Remembered> recent(std::size_t(1) << kSlotBits);
    const TColor32* p = bitmap.Bits();
    const TColor32* end = p + bitmap.PixelCount();
    for (; p != end; ++p) {
        const std::uint8_t r = RedComponent(*p), g = GreenComponent(*p), b = BlueComponent(*p);
        const std::uint32_t key = std::uint32_t(r >> 2) << 12 | std::uint32_t(g >> 2) << 6 | std::uint32_t(b >> 2);
        Remembered& slot = recent[(key * 0x9E3779B1u) >> (32 - kSlotBits)];
        if (slot.Key == key && generation_[std::size_t(slot.Leaf)] == slot.Generation) {
            Node& leaf = nodes_[std::size_t(slot.Leaf)];
            leaf.SumR += r;
            leaf.SumG += g;
            leaf.SumB += b;
            ++leaf.Count;
            continue;
        }
        const std::int32_t leaf = Insert(r, g, b);
        slot = {key, leaf, generation_[std::size_t(leaf)]};
        while (leafCount_ > kMaxColors) Reduce();
    }
}

void OctreeQuantizer::CollectLeaves(std::int32_t index, TPalette& out) const {
    const Node& node = nodes_[std::size_t(index)];
    if (node.IsLeaf) {
        // A leaf always holds at least one pixel: it is created for one.
        const std::uint64_t n = node.Count ? node.Count : 1;
        out.push_back({std::uint8_t(node.SumR / n), std::uint8_t(node.SumG / n), std::uint8_t(node.SumB / n)});
        return;
    }
    for (std::int32_t child : node.Child)
        if (child >= 0) CollectLeaves(child, out);
}

TPalette OctreeQuantizer::Palette() const {
    TPalette palette;
    palette.reserve(std::size_t(leafCount_));
    CollectLeaves(0, palette);
    return palette;
}

TPalette BuildOctreePalette(const TBitmap32& bitmap) {
    OctreeQuantizer quantizer;
    quantizer.AddBitmap(bitmap);
    return quantizer.Palette();
}

}  // namespace quorvale
