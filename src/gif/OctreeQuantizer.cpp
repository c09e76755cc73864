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
    freeNodes_.push_back(index);
}

void OctreeQuantizer::AddColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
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
    while (leafCount_ > kMaxColors) Reduce();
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

void OctreeQuantizer::AddBitmap(const TBitmap32& bitmap) {
    const TColor32* p = bitmap.Bits();
    const TColor32* end = p + bitmap.PixelCount();
    for (; p != end; ++p) AddColor(RedComponent(*p), GreenComponent(*p), BlueComponent(*p));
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
