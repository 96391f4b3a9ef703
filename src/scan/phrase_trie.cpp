#include "scan/phrase_trie.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace dictation_text::scan {

namespace {

// Copies the code points of `cps` to `out`; returns the end of the copy.
template <class Chars>
CodePoint* copy_code_points(const Chars& cps, CodePoint* out) {
    std::copy(cps.data, cps.data + cps.size, out);
    return out + cps.size;
}

// The same for ASCII text, folded through a table, four code points at a time.
CodePoint* copy_code_points(const AsciiFolded& cps, CodePoint* out) {
    const auto& kFolded = kFoldedBytes;
    const std::uint8_t* in = cps.data;
    Position k = 0;
    for (; k + 4 <= cps.size; k += 4) {
        out[k] = kFolded[in[k]];
        out[k + 1] = kFolded[in[k + 1]];
        out[k + 2] = kFolded[in[k + 2]];
        out[k + 3] = kFolded[in[k + 3]];
    }
    switch (cps.size - k) {
        case 3:
            out[k + 2] = kFolded[in[k + 2]];
            [[fallthrough]];
        case 2:
            out[k + 1] = kFolded[in[k + 1]];
            [[fallthrough]];
        case 1:
            out[k] = kFolded[in[k]];
            break;
        default:
            break;
    }
    return out + cps.size;
}

}  // namespace

// Lays the trie out from the top down. The phrases are copied into labels_ in list order,
// each as its number in the list, its form and kEnd, and each edge's label is read in place
// from the form of one phrase below it. Each node still to be laid out has a group of items,
// the phrases below it, which share its code points; they are sorted by the code point after
// those, stably, so that a group keeps the list order, and each run of one code point becomes
// an edge.
class PhraseTrie::Builder {
public:
    // Sizes the trie's arrays for the phrases: a trie of n phrases keeps at most n nodes that
    // end a phrase and n - 1 that branch, and at most n of its nodes have phrases below them.
    Builder(PhraseTrie& trie, const PhraseList& phrases)
        : list_(phrases),
          phrases_(phrases.phrases().data()),
          count_(phrases.phrases().size()),
          labels_(allocate(trie.labels_, phrases.total_length() + 2 * count_)),
          frozen_(allocate(trie.frozen_, 2 * count_ + 1)),
          edges_(allocate(trie.edges_, 2 * count_)),
          queue_(allocate(queue_owned_, count_ + 1)),
          items_{allocate(items_owned_[0], count_), allocate(items_owned_[1], count_)},
          buckets_(allocate(buckets_owned_, count_)) {}

    // Returns the number of edges.
    size_t build() {
        copy_phrases();
        node_count_ = 1;
        if (count_ == 0) {
            frozen_[kRoot] = Frozen{0, 0, kNoEntry};
            return 0;
        }
        queue_[queued_++] = Group{0, static_cast<std::uint32_t>(count_), 0, kRoot, 0};
        for (size_t next = 0; next < queued_; ++next) {
            lay_out(queue_[next]);
        }
        return edge_count_;
    }

private:
    template <class T>
    static T* allocate(std::unique_ptr<T[]>& owner, size_t count) {
        owner = std::make_unique_for_overwrite<T[]>(count);
        return owner.get();
    }

    // A phrase: where its form starts in labels_. Items in that order are in list order.
    using Item = std::uint32_t;
    static constexpr CodePoint kEnd = 0xFFFFFFFF;

    // The items of a node still to be laid out: items_[side][begin, end), in list order,
    // which share their first `depth` code points.
    struct Group {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t depth;
        std::int32_t node;
        std::uint32_t side;
    };

    // Items are sorted by counting into a bucket for each of kWindow code points from a
    // group's `base` on, and one for the rest, kRest: the code points outside the window,
    // which are then sorted among themselves, and those that end there. The window holds the
    // ASCII code points, or, where the group's first item goes on beyond them, its block of
    // 64 and the next.
    static constexpr CodePoint kWindow = 128;
    static constexpr std::uint32_t kRest = kWindow;
    static CodePoint base_of(CodePoint first) {
        return first < kWindow || first == kEnd ? 0 : first & ~CodePoint{63};
    }
    // Bucket b of a set of buckets is bit b % 64 of word b / 64.
    using Buckets = std::array<std::uint64_t, 3>;
    template <class F>
    static void for_each_bucket(const Buckets& buckets, F&& f) {
        for (size_t word = 0; word < buckets.size(); ++word) {
            for (std::uint64_t rest = buckets[word]; rest != 0; rest &= rest - 1) {
                f(static_cast<std::uint32_t>(word * 64) +
                  static_cast<std::uint32_t>(std::countr_zero(rest)));
            }
        }
    }

    void copy_phrases() {
        CodePoint* out = labels_;
        for (size_t k = 0; k < count_; ++k) {
            *out++ = static_cast<CodePoint>(k);
            items_[0][k] = static_cast<Item>(out - labels_);
            out = list_.visit(phrases_[k],
                              [out](const auto& cps) { return copy_code_points(cps, out); });
            *out++ = kEnd;
        }
    }

    const PhraseList::Phrase& phrase_at(Item item) const { return phrases_[labels_[item - 1]]; }

    // Gives the group's node its entry and its edges, and each edge a node; queues the nodes
    // that have phrases below them.
    void lay_out(const Group group) {
        const auto count = static_cast<std::uint32_t>(group.end - group.begin);
        const Item* const items = items_[group.side] + group.begin;
        const CodePoint* const at_depth = labels_ + group.depth;
        if (count == 2 && group.node != kRoot) {
            lay_out_pair(group);
            return;
        }
        const CodePoint base = base_of(at_depth[items[0]]);
        std::uint8_t* const buckets = buckets_;
        Buckets used{};
        for (std::uint32_t k = 0; k < count; ++k) {
            // Below the window, the difference wraps to above it.
            const std::uint32_t b = std::min(at_depth[items[k]] - base, kRest);
            buckets[k] = static_cast<std::uint8_t>(b);
            ++counts_[b];
            used[b / 64] |= std::uint64_t{1} << (b % 64);
        }
        std::uint32_t at = 0;
        for_each_bucket(used, [&](std::uint32_t b) {
            next_[b] = at;
            at += counts_[b];
            counts_[b] = 0;
        });
        const bool has_rest = ((used[kRest / 64] >> (kRest % 64)) & 1) != 0;
        const std::uint32_t rest = has_rest ? next_[kRest] : count;
        // The group's items in their new order go to the other side, where its children's
        // groups are.
        Item* const sorted = items_[1 - group.side] + group.begin;
        for (std::uint32_t k = 0; k < count; ++k) {
            sorted[next_[buckets[k]]++] = items[k];
        }

        // The rest by code point, and within one in list order: those below the window, those
        // above it, and last those that end at the node (kEnd is above every code point).
        std::uint32_t above = count;
        std::uint32_t ends = count;
        if (has_rest) {
            std::sort(sorted + rest, sorted + count, [at_depth](Item x, Item y) {
                return at_depth[x] != at_depth[y] ? at_depth[x] < at_depth[y] : x < y;
            });
            auto first_from = [&](std::uint32_t from, CodePoint bound) {
                return static_cast<std::uint32_t>(
                    std::partition_point(sorted + from, sorted + count,
                                         [&](Item item) { return at_depth[item] < bound; }) -
                    sorted);
            };
            above = first_from(rest, base);
            ends = first_from(above, kEnd);
        }
        // The edges in the order of their first code points.
        const auto first_edge = static_cast<std::uint32_t>(edge_count_);
        add_runs(group, rest, above);
        std::uint32_t begin = 0;
        for_each_bucket(used, [&](std::uint32_t b) {
            if (b < kRest) {
                add_edge(group, begin, next_[b] - begin);
                begin = next_[b];
            }
        });
        add_runs(group, above, ends);
        Entry entry = kNoEntry;
        for (std::uint32_t k = ends; k < count; ++k) {
            entry = kept_entry(entry, phrase_at(sorted[k]));
        }
        frozen_[static_cast<size_t>(group.node)] =
            Frozen{first_edge, static_cast<std::uint32_t>(edge_count_) - first_edge, entry};
    }

    // lay_out for the most common group, two phrases below a node other than the root: they
    // part at the group's depth, where at most one of them ends, or both end there.
    void lay_out_pair(const Group& group) {
        const Item* const items = items_[group.side] + group.begin;
        const CodePoint* const at_depth = labels_ + group.depth;
        Item* const sorted = items_[1 - group.side] + group.begin;
        const bool swap = at_depth[items[1]] < at_depth[items[0]];
        sorted[0] = items[swap ? 1 : 0];
        sorted[1] = items[swap ? 0 : 1];
        const auto first_edge = static_cast<std::uint32_t>(edge_count_);
        Entry entry = kNoEntry;
        for (std::uint32_t k = 0; k < 2; ++k) {
            if (at_depth[sorted[k]] == kEnd) {
                entry = kept_entry(entry, phrase_at(sorted[k]));
            } else {
                add_edge(group, k, 1);
            }
        }
        frozen_[static_cast<size_t>(group.node)] =
            Frozen{first_edge, static_cast<std::uint32_t>(edge_count_) - first_edge, entry};
    }

    // An edge for each run of one code point among the group's sorted items [begin, end).
    void add_runs(const Group& group, std::uint32_t begin, std::uint32_t end) {
        const Item* const sorted = items_[1 - group.side] + group.begin;
        const CodePoint* const at_depth = labels_ + group.depth;
        for (std::uint32_t run = begin, k = begin; run < end; run = k) {
            for (++k; k < end && at_depth[sorted[k]] == at_depth[sorted[run]]; ++k) {
            }
            add_edge(group, run, k - run);
        }
    }

    // The edge from the node of `parent` for `count` of its sorted items from `offset` on,
    // which share their first parent.depth + 1 code points: its label is what they share
    // after those, and the node at its end either ends a phrase or branches.
    void add_edge(const Group& parent, std::uint32_t offset, std::uint32_t count) {
        const std::uint32_t begin = parent.begin + offset;
        const std::uint32_t side = 1 - parent.side;
        const Item* const run = items_[side] + begin;
        const std::uint32_t depth = parent.depth;
        const Item lead = run[0];
        const CodePoint first = labels_[lead + depth];
        const auto child = static_cast<std::int32_t>(node_count_);
        if (count == 1) {  // a leaf: the phrase ends there
            const PhraseList::Phrase& p = phrase_at(lead);
            const auto end = static_cast<std::uint32_t>(p.length);
            edges_[edge_count_++] = Edge{first, lead + depth + 1, end - depth - 1, child};
            frozen_[node_count_++] = Frozen{0, 0, p.entry};  // the only phrase of its form
            return;
        }
        const std::uint32_t end = shared_length(run, count, depth + 1);
        edges_[edge_count_++] = Edge{first, lead + depth + 1, end - depth - 1, child};
        ++node_count_;  // laid out when its turn in the queue comes
        queue_[queued_++] = Group{begin, begin + count, end, child, side};
    }

    // How many code points the `count` phrases of `run` share, given that they share the
    // first `known`.
    std::uint32_t shared_length(const Item* run, size_t count, std::uint32_t known) const {
        const CodePoint* lead = labels_ + run[0];
        for (std::uint32_t at = known;; ++at) {
            const CodePoint cp = lead[at];
            if (cp == kEnd) {
                return at;
            }
            for (size_t k = 1; k < count; ++k) {
                if (labels_[run[k] + at] != cp) {
                    return at;
                }
            }
        }
    }

    const PhraseList& list_;
    const PhraseList::Phrase* const phrases_;
    const size_t count_;  // of the phrases
    // The trie's arrays.
    CodePoint* const labels_;
    Frozen* const frozen_;
    Edge* const edges_;
    size_t node_count_ = 0;  // the frozen nodes numbered so far
    size_t edge_count_ = 0;  // and the edges
    // The nodes with phrases below them, in breadth-first order; those before queued_ are
    // queued.
    std::unique_ptr<Group[]> queue_owned_;
    Group* const queue_;
    size_t queued_ = 0;
    std::unique_ptr<Item[]> items_owned_[2];
    Item* const items_[2];
    // For lay_out: the bucket of each item of a group, the count of each bucket (all 0
    // between groups), and where the next item of each goes.
    std::unique_ptr<std::uint8_t[]> buckets_owned_;
    std::uint8_t* const buckets_;
    std::array<std::uint32_t, kRest + 1> counts_{};
    std::array<std::uint32_t, kRest + 1> next_{};
};

PhraseTrie::PhraseTrie() {
    root_edges_.fill(-1);
}

void PhraseTrie::build(const PhraseList& phrases) {
    edge_count_ = Builder(*this, phrases).build();
    mark_starts();
    mark_unfolded_pairs();
}

void PhraseTrie::mark_starts() {
    const Frozen& root = frozen_[kRoot];
    wide_root_from_ = root.edge_count;
    for (std::uint32_t k = root.first_edge; k < root.first_edge + root.edge_count; ++k) {
        const Edge& e = edges_[k];
        const CodePoint first = e.first;
        if (first >= root_edges_.size()) {  // so are the edges after it
            wide_starts_ = true;
            wide_root_from_ = k - root.first_edge;
            mark_wide_starts(k);
            break;
        }
        root_edges_[first] = static_cast<std::int32_t>(k);
        std::uint64_t* seconds = ascii_pairs_.data() + first * 2;
        auto may_follow = [&](CodePoint second) {
            if (second < 128) {
                seconds[second >> 6] |= std::uint64_t{1} << (second & 63);
            } else {
                wide_or_end_after_[first] = true;
            }
        };
        if (e.label_length > 0) {
            may_follow(labels_[e.label_from]);
            continue;
        }
        const Frozen& next = frozen_[static_cast<size_t>(e.child)];
        // A one-code-point phrase can end anywhere: before any code point, or at the end.
        if (next.entry != kNoEntry) {
            seconds[0] = seconds[1] = ~std::uint64_t{0};
            wide_or_end_after_[first] = true;
        }
        for (std::uint32_t j = next.first_edge; j < next.first_edge + next.edge_count; ++j) {
            may_follow(edges_[j].first);
        }
    }
}

void PhraseTrie::mark_unfolded_pairs() {
    // A row of 128 bits for each first code point: the seconds of its pairs, in two words.
    // Each capital letter of the second half takes the bit of its small letter; a capital
    // first takes the row of its small letter.
    for (CodePoint first = 0; first < 128; ++first) {
        const CodePoint folded = fold_ascii(first);
        const std::uint64_t low = ascii_pairs_[folded * 2];
        const std::uint64_t high = ascii_pairs_[folded * 2 + 1];
        // 'a'..'z' are bits 33..58 of the high word, 'A'..'Z' bits 1..26.
        constexpr std::uint64_t kSmall = ((std::uint64_t{1} << 26) - 1) << 33;
        unfolded_pairs_[first * 2] = low;
        unfolded_pairs_[first * 2 + 1] = high | ((high & kSmall) >> 32);
    }
}

void PhraseTrie::mark_wide_starts(std::uint32_t from) {
    const Frozen& root = frozen_[kRoot];
    for (std::uint32_t k = from; k < root.first_edge + root.edge_count; ++k) {
        const Edge& e = edges_[k];
        if (e.label_length > 0) {
            set(wide_pairs_, wide_pair_slot(e.first, labels_[e.label_from]));
            continue;
        }
        const Frozen& next = frozen_[static_cast<size_t>(e.child)];
        // A one-code-point phrase can end anywhere: before any code point, or at the end.
        if (next.entry != kNoEntry) {
            set(wide_firsts_, wide_first_slot(e.first));
        }
        for (std::uint32_t j = next.first_edge; j < next.first_edge + next.edge_count; ++j) {
            set(wide_pairs_, wide_pair_slot(e.first, edges_[j].first));
        }
    }
}

}  // namespace dictation_text::scan
