#include "scan/phrase_trie.hpp"

#include <algorithm>
#include <utility>

namespace dictation_text {

PhraseTrie::PhraseTrie() : nodes_(1, Node{0, kNoEntry, kNoNode, kNoNode}) {
    root_ascii_.fill(kNoNode);
}

void PhraseTrie::reserve(size_t code_points) { nodes_.reserve(code_points + 1); }

std::int32_t PhraseTrie::find_or_add_child(std::int32_t node, Py_UCS4 cp) {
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

std::int32_t& PhraseTrie::entry_slot(const Py_UCS4* cps, size_t n) {
    std::int32_t node = kRoot;
    for (size_t k = 0; k < n; ++k) {
        node = find_or_add_child(node, cps[k]);
    }
    return nodes_[static_cast<size_t>(node)].entry;
}

void PhraseTrie::freeze() {
    edge_cps_.resize(nodes_.size());
    edge_children_.resize(nodes_.size());
    std::vector<std::pair<Py_UCS4, std::int32_t>> children;
    frozen_.resize(nodes_.size());
    std::uint32_t at = 0;
    for (size_t k = 0; k < nodes_.size(); ++k) {
        const Node& node = nodes_[k];
        children.clear();
        for (std::int32_t c = node.first_child; c != kNoNode; c = nodes_[static_cast<size_t>(c)].next_sibling) {
            children.emplace_back(nodes_[static_cast<size_t>(c)].cp, c);
        }
        std::sort(children.begin(), children.end());
        frozen_[k] = Frozen{at, static_cast<std::uint32_t>(children.size()), node.entry};
        for (const auto& [cp, child] : children) {
            edge_cps_[at] = cp;
            edge_children_[at] = child;
            ++at;
        }
    }
}

}  // namespace dictation_text
