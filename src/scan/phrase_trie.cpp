#include "scan/phrase_trie.hpp"

#include <algorithm>
#include <utility>

namespace dictation_text::scan {

PhraseTrie::PhraseTrie() : nodes_(1, Node{0, kNoEntry, kNoNode, kNoNode}) {
    root_ascii_.fill(kNoNode);
    root_edges_.fill(-1);
}

void PhraseTrie::build(const PhraseList& phrases) {
    nodes_.reserve(phrases.total_length() + 1);
    assign_entries(phrases, [&](const auto& cps) { return &entry_slot(cps); });
    freeze();
}

std::int32_t PhraseTrie::find_or_add_child(std::int32_t node, CodePoint cp) {
    const bool dense = node == kRoot && cp < root_ascii_.size();
    if (dense && root_ascii_[cp] != kNoNode) {
        return root_ascii_[cp];
    }
    if (!dense) {
        for (std::int32_t c = nodes_[static_cast<size_t>(node)].first_child; c != kNoNode;
             c = nodes_[static_cast<size_t>(c)].next_sibling) {
            if (nodes_[static_cast<size_t>(c)].cp == cp) {
                return c;
            }
        }
    }
    const auto created = static_cast<std::int32_t>(nodes_.size());
    Node& parent = nodes_[static_cast<size_t>(node)];
    const Node fresh{cp, kNoEntry, kNoNode, parent.first_child};
    parent.first_child = created;
    nodes_.push_back(fresh);
    if (dense) {
        root_ascii_[cp] = created;
    }
    return created;
}

void PhraseTrie::mark_ascii_start(CodePoint first, std::int32_t node) {
    const Node& n = nodes_[static_cast<size_t>(node)];
    std::uint64_t* seconds = ascii_pairs_.data() + first * 2;
    // A one-code-point phrase can end anywhere: before any code point, or at the end.
    if (n.entry != kNoEntry) {
        seconds[0] = seconds[1] = ~std::uint64_t{0};
        wide_or_end_after_[first] = true;
    }
    for (std::int32_t c = n.first_child; c != kNoNode;
         c = nodes_[static_cast<size_t>(c)].next_sibling) {
        const CodePoint second = nodes_[static_cast<size_t>(c)].cp;
        if (second < 128) {
            seconds[second >> 6] |= std::uint64_t{1} << (second & 63);
        } else {
            wide_or_end_after_[first] = true;
        }
    }
}

void PhraseTrie::freeze() {
    const size_t count = nodes_.size();
    std::vector<std::uint32_t> child_count(count, 0);
    for (size_t k = 0; k < count; ++k) {
        for (std::int32_t c = nodes_[k].first_child; c != kNoNode;
             c = nodes_[static_cast<size_t>(c)].next_sibling) {
            ++child_count[k];
        }
    }
    // A node is kept when it is the root, ends a phrase, or branches; the others lie inside
    // a label.
    auto kept = [&](std::int32_t n) {
        return n == kRoot || nodes_[static_cast<size_t>(n)].entry != kNoEntry ||
               child_count[static_cast<size_t>(n)] != 1;
    };
    std::vector<std::int32_t> frozen_of(count, kNoNode);
    std::vector<std::int32_t> order{kRoot};  // kept nodes in the order they are frozen
    frozen_of[kRoot] = 0;
    frozen_.reserve(count);
    edges_.reserve(count);
    std::vector<std::pair<CodePoint, std::int32_t>> children;
    for (size_t f = 0; f < order.size(); ++f) {
        const Node& node = nodes_[static_cast<size_t>(order[f])];
        children.clear();
        for (std::int32_t c = node.first_child; c != kNoNode;
             c = nodes_[static_cast<size_t>(c)].next_sibling) {
            children.emplace_back(nodes_[static_cast<size_t>(c)].cp, c);
        }
        std::sort(children.begin(), children.end());
        frozen_.push_back(Frozen{static_cast<std::uint32_t>(edges_.size()),
                                 static_cast<std::uint32_t>(children.size()), node.entry});
        for (auto [first, c] : children) {
            const auto from = static_cast<std::uint32_t>(labels_.size());
            while (!kept(c)) {
                c = nodes_[static_cast<size_t>(c)].first_child;
                labels_.push_back(nodes_[static_cast<size_t>(c)].cp);
            }
            if (frozen_of[static_cast<size_t>(c)] == kNoNode) {
                frozen_of[static_cast<size_t>(c)] = static_cast<std::int32_t>(order.size());
                order.push_back(c);
            }
            if (f == 0 && first < root_edges_.size()) {
                root_edges_[first] = static_cast<std::int32_t>(edges_.size());
            }
            edges_.push_back(Edge{first, from, static_cast<std::uint32_t>(labels_.size()) - from,
                                  frozen_of[static_cast<size_t>(c)]});
        }
    }
    for (CodePoint first = 0; first < root_ascii_.size(); ++first) {
        if (root_ascii_[first] != kNoNode) {
            mark_ascii_start(first, root_ascii_[first]);
        }
    }
    for (std::int32_t c = nodes_[kRoot].first_child; c != kNoNode;
         c = nodes_[static_cast<size_t>(c)].next_sibling) {
        if (nodes_[static_cast<size_t>(c)].cp >= root_ascii_.size()) {
            wide_starts_ = true;
        }
    }
}

}  // namespace dictation_text::scan
