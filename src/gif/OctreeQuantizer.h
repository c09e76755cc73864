#pragma once
// Octree palette of a true-colour frame: at most 256 colours, taken from the
// 6 most significant bits of each channel. The palette depends only on the
// pixels and their order (rows from the top, each from the left).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/Palette.h"
#include "platform/Bitmap32.h"

namespace quorvale {

class OctreeQuantizer {
public:
    static constexpr int kMaxColors = 256;
    static constexpr int kDepth = 6;  // branch levels 0..5, leaves at 6

    OctreeQuantizer();

    // Adds one pixel; alpha is ignored. As soon as the tree holds more than
    // kMaxColors leaves it is reduced back to kMaxColors or fewer.
    void AddColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void AddBitmap(const TBitmap32& bitmap);

    // Leaves depth-first, children in ascending child number; each colour is
    // its leaf's channel sums divided by its pixel count.
    TPalette Palette() const;
    int LeafCount() const { return leafCount_; }

private:
    struct Node {
        std::uint64_t SumR = 0, SumG = 0, SumB = 0;
        std::uint64_t Count = 0;
        std::int32_t Child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        bool IsLeaf = false;
    };

    std::int32_t NewNode(int depth);
    void FreeNode(std::int32_t index);
    // Adds the pixel to the leaf its path ends in, creating the path's
    // missing nodes, and returns that leaf; reduces nothing.
    std::int32_t Insert(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void Reduce();
    void CollectLeaves(std::int32_t index, TPalette& out) const;

    std::vector<Node> nodes_;
    // Bumped each time a node is freed, so that a node index remembered for
    // a colour can be told from the node that reuses the index later.
    std::vector<std::uint32_t> generation_;
    std::vector<std::int32_t> freeNodes_;
    // Inner nodes per depth in creation order: the back is the most recent.
    std::vector<std::int32_t> reducible_[kDepth];
    int leafCount_ = 0;
};

// The octree palette of a whole bitmap.
TPalette BuildOctreePalette(const TBitmap32& bitmap);

}  // namespace quorvale
