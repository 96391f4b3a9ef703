// The normalised phrases of one call, as a trie over code points. It is built by linking
// children into lists, then frozen so that the children of a node lie side by side, sorted
// by code point, for the scan.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <vector>

namespace dictation_text {

class PhraseTrie {
public:
    static constexpr std::int32_t kNoEntry = -1;
    static constexpr std::int32_t kNoNode = -1;
    static constexpr std::int32_t kRoot = 0;

    PhraseTrie();

    // Makes room for phrases of `code_points` code points in all.
    void reserve(size_t code_points);

    // The entry slot of the phrase `cps[0..n)`, n > 0, creating its path when new. A new
    // phrase's slot holds kNoEntry; the caller decides which entry a phrase keeps.
    // Only before freeze().
    std::int32_t& entry_slot(const Py_UCS4* cps, size_t n);

    // Lays the children of every node out for child(); no phrase is added afterwards.
    void freeze();

    // The child of `node` for `cp`, or kNoNode. Only after freeze().
    std::int32_t child(std::int32_t node, Py_UCS4 cp) const {
        if (node == kRoot && cp < root_ascii_.size()) {
            return root_ascii_[cp];
        }
        const Frozen& n = frozen_[static_cast<size_t>(node)];
        const Py_UCS4* begin = edge_cps_.data() + n.first_edge;
        const Py_UCS4* end = begin + n.edge_count;
        for (const Py_UCS4* e = begin; e != end; ++e) {
            if (*e >= cp) {
                return *e == cp ? edge_children_[static_cast<size_t>(e - edge_cps_.data())] : kNoNode;
            }
        }
        return kNoNode;
    }

    std::int32_t entry(std::int32_t node) const { return frozen_[static_cast<size_t>(node)].entry; }
    bool empty() const { return nodes_.size() == 1; }

private:
    struct Node {
        Py_UCS4 cp;                // the code point on the edge from its parent
        std::int32_t entry;
        std::int32_t first_child;  // children, linked through next_sibling
        std::int32_t next_sibling;
    };
    // A node as the scan reads it: children in edge_*[first_edge, first_edge + edge_count).
    struct Frozen {
        std::uint32_t first_edge;
        std::uint32_t edge_count;
        std::int32_t entry;
    };

    std::int32_t find_or_add_child(std::int32_t node, Py_UCS4 cp);

    std::vector<Node> nodes_;  // node 0 is the root
    std::vector<Frozen> frozen_;
    std::array<std::int32_t, 128> root_ascii_;
    std::vector<Py_UCS4> edge_cps_;
    std::vector<std::int32_t> edge_children_;
};

}  // namespace dictation_text
