// The normalised phrases of a table, as a trie over code points laid out for the scan: only
// the root, the nodes that end a phrase and the nodes that branch are kept; the code points
// between them become one edge with a label, and the edges of a node lie side by side, sorted
// by their first code point. A walk then follows a label by comparing code points in a row.
// The trie is built from the top down, a node at a time in breadth-first order: the phrases
// below a node are split by their next code point, and what a group of them shares after it
// is the label of the edge to their node.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_list.hpp"
#include "scan/text_walk.hpp"
#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {

class PhraseTrie {
public:
    static constexpr std::int32_t kRoot = 0;
    static constexpr CodePoint kNoCodePoint = 0x110000;

    PhraseTrie();

    // Builds the trie of `phrases`: each normalised form keeps an entry by the SameForm rule
    // of its phrases. Once only.
    void build(const PhraseList& phrases);

    bool empty() const { return edge_count_ == 0; }

    // Whether some phrase may begin with `first` followed by `second` (kNoCodePoint at the end
    // of the text). Exact for ASCII pairs, and true for the rest whenever it could be.
    bool may_start(CodePoint first, CodePoint second) const {
        if (first >= 128) {
            return wide_starts_ && (bit(wide_firsts_, wide_first_slot(first)) ||
                                    bit(wide_pairs_, wide_pair_slot(first, second)));
        }
        if (second >= 128) {
            return wide_or_end_after_[first];
        }
        return may_start_ascii(first, second);
    }
    // The same for two ASCII code points.
    bool may_start_ascii(CodePoint first, CodePoint second) const {
        const CodePoint pair = first << 7 | second;
        return (ascii_pairs_[pair >> 6] >> (pair & 63)) & 1u;
    }
    // The same for two ASCII characters of a text as they stand, before folding.
    bool may_start_unfolded(std::uint8_t first, std::uint8_t second) const {
        const unsigned pair = static_cast<unsigned>(first) << 7 | second;
        return (unfolded_pairs_[pair >> 6] >> (pair & 63)) & 1u;
    }

    struct Match {
        Position end;
        Entry entry;  // kNoEntry when nothing matched
    };

    // The longest phrase with an entry that reads the copy from text position `start` on and
    // after which a match may end; {start, kNoEntry} when there is none. Labels are followed
    // code point by code point in a row.
    template <class Text, class Lower, class Positions>
    Match longest(const Text& text, const Lower& lower, const Positions& positions,
                  Position start) const {
        Match best{start, kNoEntry};
        TextEnds<Positions> ends(positions, start);
        Position at = positions(start);
        std::int32_t node = kRoot;
        while (at < lower.size) {
            const std::int32_t found = find_edge(node, lower[at]);
            if (found < 0) {
                break;
            }
            const Edge& e = edges_[static_cast<size_t>(found)];
            ++at;
            const auto length = static_cast<Position>(e.label_length);
            if (at + length > lower.size) {
                break;
            }
            const CodePoint* label = labels_.get() + e.label_from;
            for (Position k = 0; k < length; ++k) {
                if (lower[at + k] != label[k]) {
                    return best;
                }
            }
            at += length;
            node = e.child;
            const Entry entry = frozen_[static_cast<size_t>(node)].entry;
            if (entry != kNoEntry) {
                const Position end = ends.at(at);
                if (end >= 0 && may_end_at(text, end)) {
                    best = Match{end, entry};
                }
            }
        }
        return best;
    }

private:
    struct Frozen {
        std::uint32_t first_edge;  // edges_[first_edge, first_edge + edge_count)
        std::uint32_t edge_count;
        Entry entry;
    };
    struct Edge {
        CodePoint first;             // the code point that enters the edge
        std::uint32_t label_from;  // the code points after it: labels_[label_from ..)
        std::uint32_t label_length;
        std::int32_t child;  // frozen node at its end
    };

    std::int32_t find_edge(std::int32_t node, CodePoint cp) const {
        if (node == kRoot) {
            return cp < root_edges_.size() ? root_edges_[cp] : find_wide_root_edge(cp);
        }
        const Frozen& n = frozen_[static_cast<size_t>(node)];
        for (std::uint32_t k = n.first_edge; k < n.first_edge + n.edge_count; ++k) {
            const CodePoint first = edges_[k].first;
            if (first >= cp) {
                return first == cp ? static_cast<std::int32_t>(k) : -1;
            }
        }
        return -1;
    }

    // The root's edge entered by `cp`, which is not ASCII, or -1: the root's edges lie sorted
    // by their first code point, the wide ones after the ASCII ones.
    std::int32_t find_wide_root_edge(CodePoint cp) const {
        const Frozen& root = frozen_[kRoot];
        std::uint32_t low = root.first_edge + wide_root_from_;
        std::uint32_t high = root.first_edge + root.edge_count;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (edges_[middle].first < cp) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low < root.first_edge + root.edge_count && edges_[low].first == cp
                   ? static_cast<std::int32_t>(low)
                   : -1;
    }

    // The start filter of phrases that begin with a wide code point: a set of bits keyed by a
    // hash of the first code point (set when the phrase of that code point alone has an entry,
    // which may be followed by anything), and one keyed by a hash of the first two.
    static constexpr unsigned kWideFirstBits = 10;
    static constexpr unsigned kWidePairBits = 14;
    static size_t wide_first_slot(CodePoint first) {
        return (first * 0x9E3779B1u) >> (32 - kWideFirstBits);
    }
    static size_t wide_pair_slot(CodePoint first, CodePoint second) {
        return ((first * 0x9E3779B1u) ^ (second * 0x85EBCA77u)) >> (32 - kWidePairBits);
    }
    template <size_t N>
    static bool bit(const std::array<std::uint64_t, N>& bits, size_t slot) {
        return (bits[slot >> 6] >> (slot & 63)) & 1u;
    }
    template <size_t N>
    static void set(std::array<std::uint64_t, N>& bits, size_t slot) {
        bits[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    }

    class Builder;
    // Sets root_edges_ and the start filters from the root's edges.
    void mark_starts();
    void mark_wide_starts(std::uint32_t from);
    void mark_unfolded_pairs();

    std::unique_ptr<Frozen[]> frozen_;  // frozen node 0 is the root
    std::unique_ptr<Edge[]> edges_;
    size_t edge_count_ = 0;
    // The forms of all phrases, which the labels are read from in place (see Builder).
    std::unique_ptr<CodePoint[]> labels_;
    std::array<std::int32_t, 128> root_edges_;
    // For phrases that begin with an ASCII code point: bit (first << 7 | second) is set when
    // a phrase may begin with the two, and wide_or_end_after_[first] when one may begin with
    // `first` followed by a wider code point or the end of the text.
    std::array<std::uint64_t, 128 * 128 / 64> ascii_pairs_{};
    // The same bits for the pairs of characters that fold to those pairs (A-Z to a-z).
    std::array<std::uint64_t, 128 * 128 / 64> unfolded_pairs_{};
    std::array<bool, 128> wide_or_end_after_{};
    bool wide_starts_ = false;
    std::uint32_t wide_root_from_ = 0;  // the first of the root's edges that is not ASCII
    std::array<std::uint64_t, (size_t{1} << kWideFirstBits) / 64> wide_firsts_{};
    std::array<std::uint64_t, (size_t{1} << kWidePairBits) / 64> wide_pairs_{};
};

}  // namespace dictation_text::scan
