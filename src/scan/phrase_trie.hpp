// The normalised phrases of one call, as a trie over code points. It is built node by node,
// children linked into lists, then frozen for the scan: chains of nodes with one child and
// no phrase become one edge with a label, and the edges of a node lie side by side, sorted by
// their first code point. A walk then follows a label by comparing code points in a row.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "scan/code_points.hpp"

namespace dictation_text {

class PhraseTrie {
public:
    static constexpr std::int32_t kNoEntry = -1;
    static constexpr std::int32_t kNoNode = -1;
    static constexpr std::int32_t kRoot = 0;
    static constexpr Py_UCS4 kNoCodePoint = 0x110000;

    PhraseTrie();

    // Makes room for phrases of `code_points` code points in all.
    void reserve(size_t code_points);

    // The entry slot of the phrase `cps` (code points, at least one), creating its path when
    // new. A new phrase's slot holds kNoEntry; the caller decides which entry a phrase keeps.
    // Only before freeze().
    template <class Chars>
    std::int32_t& entry_slot(const Chars& cps) {
        std::int32_t node = kRoot;
        for (Py_ssize_t k = 0; k < cps.size; ++k) {
            node = find_or_add_child(node, cps[k]);
        }
        return nodes_[static_cast<size_t>(node)].entry;
    }

    // Lays the trie out for the scan; no phrase is added afterwards.
    void freeze();

    bool empty() const { return nodes_.size() == 1; }

    // Whether some phrase may begin with `first` followed by `second` (kNoCodePoint at the end
    // of the text). Exact for ASCII pairs, and true for the rest whenever it could be.
    bool may_start(Py_UCS4 first, Py_UCS4 second) const {
        if (first >= ascii_starts_.size()) {
            return wide_starts_;
        }
        const AsciiStart& s = ascii_starts_[first];
        if (second >= 128) {
            return s.any_wide_or_end;
        }
        return (s.second[second >> 6] >> (second & 63)) & 1u;
    }
    // The same for two ASCII code points.
    bool may_start_ascii(Py_UCS4 first, Py_UCS4 second) const {
        return (ascii_starts_[first].second[second >> 6] >> (second & 63)) & 1u;
    }

    // A place in the frozen trie: at a node, or partway along the label of an edge.
    struct Cursor {
        std::int32_t node = kRoot;
        std::int32_t edge = -1;  // >= 0 while inside the label of that edge
        std::uint32_t offset = 0;
    };

    // Moves `at` on by `cp`; false when no phrase goes on with it.
    bool advance(Cursor& at, Py_UCS4 cp) const {
        if (at.edge >= 0) {
            const Edge& e = edges_[static_cast<size_t>(at.edge)];
            if (labels_[e.label_from + at.offset] != cp) {
                return false;
            }
            if (++at.offset == e.label_length) {
                at.node = e.child;
                at.edge = -1;
            }
            return true;
        }
        const std::int32_t found = find_edge(at.node, cp);
        if (found < 0) {
            return false;
        }
        const Edge& e = edges_[static_cast<size_t>(found)];
        if (e.label_length == 0) {
            at.node = e.child;
        } else {
            at.edge = found;
            at.offset = 0;
        }
        return true;
    }

    // For ASCII text data[0..n): the longest phrase with an entry that the text, folded, reads
    // from `start` on and that ends at a word boundary. Its end and entry, or start and
    // kNoEntry. The same as walking with advance(), label by label.
    std::pair<Py_ssize_t, std::int32_t> longest_in_ascii(const Py_UCS1* data, Py_ssize_t n,
                                                         Py_ssize_t start) const {
        std::pair<Py_ssize_t, std::int32_t> best{start, kNoEntry};
        std::int32_t node = kRoot;
        Py_ssize_t p = start;
        while (p < n) {
            const std::int32_t found = find_edge(node, AsciiFolded::fold(data[p]));
            if (found < 0) {
                break;
            }
            const Edge& e = edges_[static_cast<size_t>(found)];
            ++p;
            if (p + static_cast<Py_ssize_t>(e.label_length) > n) {
                break;
            }
            const Py_UCS4* label = labels_.data() + e.label_from;
            std::uint32_t k = 0;
            while (k < e.label_length && AsciiFolded::fold(data[p + k]) == label[k]) {
                ++k;
            }
            if (k < e.label_length) {
                break;
            }
            p += e.label_length;
            node = e.child;
            const std::int32_t entry = frozen_[static_cast<size_t>(node)].entry;
            if (entry != kNoEntry && (p >= n || !is_word_char(data[p]))) {
                best = {p, entry};
            }
        }
        return best;
    }

    // The entry of the phrase that ends at `at`, or kNoEntry.
    std::int32_t entry(const Cursor& at) const {
        return at.edge >= 0 ? kNoEntry : frozen_[static_cast<size_t>(at.node)].entry;
    }

private:
    struct Node {
        Py_UCS4 cp;  // the code point on the edge from its parent
        std::int32_t entry;
        std::int32_t first_child;  // children, linked through next_sibling
        std::int32_t next_sibling;
    };
    struct Frozen {
        std::uint32_t first_edge;  // edges_[first_edge, first_edge + edge_count)
        std::uint32_t edge_count;
        std::int32_t entry;
    };
    struct Edge {
        Py_UCS4 first;             // the code point that enters the edge
        std::uint32_t label_from;  // the code points after it: labels_[label_from ..)
        std::uint32_t label_length;
        std::int32_t child;  // frozen node at its end
    };
    // For phrases that begin with an ASCII code point: the ASCII code points that may follow,
    // and whether a phrase of that one code point, or with a wider second one, exists.
    struct AsciiStart {
        std::uint64_t second[2];
        bool any_wide_or_end;
    };

    std::int32_t find_edge(std::int32_t node, Py_UCS4 cp) const {
        if (node == kRoot && cp < root_edges_.size()) {
            return root_edges_[cp];
        }
        const Frozen& n = frozen_[static_cast<size_t>(node)];
        for (std::uint32_t k = n.first_edge; k < n.first_edge + n.edge_count; ++k) {
            const Py_UCS4 first = edges_[k].first;
            if (first >= cp) {
                return first == cp ? static_cast<std::int32_t>(k) : -1;
            }
        }
        return -1;
    }

    std::int32_t find_or_add_child(std::int32_t node, Py_UCS4 cp);
    void mark_ascii_start(Py_UCS4 first, std::int32_t node);

    std::vector<Node> nodes_;  // node 0 is the root
    std::array<std::int32_t, 128> root_ascii_;

    std::vector<Frozen> frozen_;  // frozen node 0 is the root
    std::vector<Edge> edges_;
    std::vector<Py_UCS4> labels_;
    std::array<std::int32_t, 128> root_edges_;
    std::array<AsciiStart, 128> ascii_starts_{};
    bool wide_starts_ = false;
};

}  // namespace dictation_text
