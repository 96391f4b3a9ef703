// The normalised phrases of one call, as a trie over code points.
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
    std::int32_t& entry_slot(const Py_UCS4* cps, size_t n);

    std::int32_t child(std::int32_t node, Py_UCS4 cp) const {
        if (node == kRoot && cp < root_ascii_.size()) {
            return root_ascii_[cp];
        }
        if (edge_count_ == 0) {
            return kNoNode;
        }
        const std::uint64_t key = edge_key(node, cp);
        for (size_t i = slot_of(key);; i = (i + 1) & mask_) {
            const Edge& e = edges_[i];
            if (e.key == key) {
                return e.child;
            }
            if (e.key == kEmptyKey) {
                return kNoNode;
            }
        }
    }

    std::int32_t entry(std::int32_t node) const { return entries_[static_cast<size_t>(node)]; }
    bool empty() const { return entries_.size() == 1; }

private:
    struct Edge {
        std::uint64_t key;
        std::int32_t child;
    };
    static constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};

    static std::uint64_t edge_key(std::int32_t node, Py_UCS4 cp) {
        return (static_cast<std::uint64_t>(node) << 21) | cp;
    }
    size_t slot_of(std::uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::int32_t add_child(std::int32_t node, Py_UCS4 cp);
    void grow();

    std::vector<std::int32_t> entries_;  // one per node; node 0 is the root
    std::array<std::int32_t, 128> root_ascii_;
    std::vector<Edge> edges_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t edge_count_ = 0;
};

}  // namespace dictation_text
