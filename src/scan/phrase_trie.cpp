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

CodePoint* copy_code_points(const AsciiFolded& cps, CodePoint* out) {
    static constexpr auto kFolded = [] {
        std::array<CodePoint, 256> folded{};
        for (CodePoint c = 0; c < folded.size(); ++c) {
            folded[c] = AsciiFolded::fold(c);
        }
        return folded;
    }();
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
    Builder(PhraseTrie& trie, const PhraseList& phrases)
        : trie_(trie), phrases_(phrases), count_(phrases.phrases().size()) {}

    void build() {
        copy_phrases();
        // A trie of n phrases keeps at most n nodes that end a phrase and n - 1 that branch;
        // at most n of its nodes have phrases below them.
        trie_.frozen_ = std::make_unique_for_overwrite<Frozen[]>(2 * count_ + 1);
        trie_.edges_ = std::make_unique_for_overwrite<Edge[]>(2 * count_);
        queue_ = std::make_unique_for_overwrite<Group[]>(count_ + 1);
        items_[1] = std::make_unique_for_overwrite<Item[]>(count_);
        node_count_ = 1;
        queue_[queued_++] = Group{0, static_cast<std::uint32_t>(count_), 0, kRoot, 0};
        for (size_t next = 0; next < queued_; ++next) {
            lay_out(queue_[next]);
        }
        trie_.edge_count_ = edge_count_;
    }

private:
    // A phrase: where its form starts in labels_, in the low 32 bits, which orders items as
    // the list does; in the high 32 bits, while its node is laid out, its key there: its code
    // point at the node's depth plus one, or 0 where it ends (kEnd plus one wraps to 0).
    // Items in order are then sorted by key and within a key by list order.
    using Item = std::uint64_t;
    static constexpr CodePoint kEnd = 0xFFFFFFFF;
    static std::uint32_t key_of(Item item) { return static_cast<std::uint32_t>(item >> 32); }
    static std::uint32_t from_of(Item item) { return static_cast<std::uint32_t>(item); }

    // The items of a node still to be laid out: items_[side][begin, end), in list order,
    // which share their first `depth` code points.
    struct Group {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t depth;
        std::int32_t node;
        std::uint32_t side;
    };

    // Items are sorted by counting into a bucket for each ASCII code point and one for the
    // rest: the wider ones, then sorted among themselves, and those that end there.
    static constexpr std::uint32_t kRest = 128;
    static std::uint32_t bucket_of(Item item) { return std::min(key_of(item) - 1, kRest); }
    // Bit b of the set of ASCII buckets is bit b % 64 of word b / 64.
    using Buckets = std::array<std::uint64_t, 2>;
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
        trie_.labels_ =
            std::make_unique_for_overwrite<CodePoint[]>(phrases_.total_length() + 2 * count_);
        items_[0] = std::make_unique_for_overwrite<Item[]>(count_);
        CodePoint* const labels = trie_.labels_.get();
        Item* const items = items_[0].get();
        const PhraseList::Phrase* const phrases = phrases_.phrases().data();
        CodePoint* out = labels;
        for (size_t k = 0; k < count_; ++k) {
            *out++ = static_cast<CodePoint>(k);
            items[k] = Item{static_cast<std::uint32_t>(out - labels)};
            out = phrases_.visit(phrases[k],
                                 [out](const auto& cps) { return copy_code_points(cps, out); });
            *out++ = kEnd;
        }
    }

    const PhraseList::Phrase& phrase_at(std::uint32_t from) const {
        return phrases_.phrases()[trie_.labels_[from - 1]];
    }

    // Gives the group's node its entry and its edges, and each edge a node; queues the nodes
    // that have phrases below them.
    void lay_out(const Group group) {
        const size_t count = group.end - group.begin;
        Item* items = items_[group.side].get() + group.begin;
        const CodePoint* labels = trie_.labels_.get() + group.depth;
        Buckets used{};
        for (size_t k = 0; k < count; ++k) {
            const std::uint32_t from = from_of(items[k]);
            const CodePoint cp = labels[from];
            items[k] = Item{cp + 1} << 32 | from;
            if (cp < kRest) {
                ++counts_[cp];
                used[cp / 64] |= std::uint64_t{1} << (cp % 64);
            } else {
                ++counts_[kRest];
            }
        }
        std::uint32_t at = 0;
        for_each_bucket(used, [&](std::uint32_t b) {
            next_[b] = at;
            at += counts_[b];
            counts_[b] = 0;
        });
        const std::uint32_t rest = at;
        next_[kRest] = at;
        counts_[kRest] = 0;
        // The group's items in their new order go to the other side, where its children's
        // groups are.
        Item* const sorted = items_[1 - group.side].get() + group.begin;
        for (size_t k = 0; k < count; ++k) {
            sorted[next_[bucket_of(items[k])]++] = items[k];
        }
        items = sorted;

        const auto first_edge = static_cast<std::uint32_t>(edge_count_);
        std::uint32_t begin = 0;
        for_each_bucket(used, [&](std::uint32_t b) {
            const std::uint32_t end = next_[b];
            add_edge(items + begin, end - begin, group, begin);
            begin = end;
        });
        // The rest: those that end here (key 0) first, then the runs of wider keys.
        std::sort(items + rest, items + count);
        Entry entry = kNoEntry;
        auto k = static_cast<std::uint32_t>(rest);
        for (; k < count && key_of(items[k]) == 0; ++k) {
            entry = kept_entry(entry, phrase_at(from_of(items[k])));
        }
        for (std::uint32_t run = k; run < count; run = k) {
            for (++k; k < count && key_of(items[k]) == key_of(items[run]); ++k) {
            }
            add_edge(items + run, k - run, group, run);
        }
        trie_.frozen_[static_cast<size_t>(group.node)] =
            Frozen{first_edge, static_cast<std::uint32_t>(edge_count_) - first_edge, entry};
    }

    // The edge from the node of `parent` for the `count` items of `run`, its items from
    // `offset` on in their new order, which share their first parent.depth + 1 code points:
    // its label is what they share after those, and the node at its end either ends a phrase
    // or branches.
    void add_edge(const Item* run, size_t count, const Group& parent, std::uint32_t offset) {
        const std::uint32_t from = from_of(run[0]);
        const std::uint32_t depth = parent.depth;
        const auto child = static_cast<std::int32_t>(node_count_);
        const CodePoint first = key_of(run[0]) - 1;
        if (count == 1) {  // a leaf: the phrase ends there
            const PhraseList::Phrase& p = phrase_at(from);
            const auto end = static_cast<std::uint32_t>(p.length);
            trie_.edges_[edge_count_++] = Edge{first, from + depth + 1, end - depth - 1, child};
            trie_.frozen_[node_count_++] = Frozen{0, 0, kept_entry(kNoEntry, p)};
            return;
        }
        const std::uint32_t end = shared_length(run, count, depth + 1);
        trie_.edges_[edge_count_++] = Edge{first, from + depth + 1, end - depth - 1, child};
        ++node_count_;  // laid out when its turn in the queue comes
        const std::uint32_t begin = parent.begin + offset;
        queue_[queued_++] = Group{begin, begin + static_cast<std::uint32_t>(count), end, child,
                                  1 - parent.side};
    }

    // How many code points the `count` phrases of `run` share, given that they share the
    // first `known`.
    std::uint32_t shared_length(const Item* run, size_t count, std::uint32_t known) const {
        const CodePoint* labels = trie_.labels_.get();
        const CodePoint* lead = labels + from_of(run[0]);
        for (std::uint32_t at = known;; ++at) {
            const CodePoint cp = lead[at];
            if (cp == kEnd) {
                return at;
            }
            for (size_t k = 1; k < count; ++k) {
                if (labels[from_of(run[k]) + at] != cp) {
                    return at;
                }
            }
        }
    }

    PhraseTrie& trie_;
    const PhraseList& phrases_;
    const size_t count_;  // of the phrases
    std::array<std::unique_ptr<Item[]>, 2> items_;
    // The nodes with phrases below them, in breadth-first order; those before queued_ are
    // queued.
    std::unique_ptr<Group[]> queue_;
    size_t queued_ = 0;
    size_t node_count_ = 0;  // the frozen nodes numbered so far
    size_t edge_count_ = 0;  // and the edges
    // For lay_out: the count of each bucket (all 0 between groups), and where the next item
    // of each goes.
    std::array<std::uint32_t, kRest + 1> counts_{};
    std::array<std::uint32_t, kRest + 1> next_{};
};

PhraseTrie::PhraseTrie() {
    root_edges_.fill(-1);
}

void PhraseTrie::build(const PhraseList& phrases) {
    Builder(*this, phrases).build();
    mark_starts();
}

void PhraseTrie::mark_starts() {
    const Frozen& root = frozen_[kRoot];
    for (std::uint32_t k = root.first_edge; k < root.first_edge + root.edge_count; ++k) {
        const Edge& e = edges_[k];
        const CodePoint first = e.first;
        if (first >= root_edges_.size()) {  // so are the edges after it
            wide_starts_ = true;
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

}  // namespace dictation_text::scan
