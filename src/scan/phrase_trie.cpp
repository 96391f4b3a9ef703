#include "scan/phrase_trie.hpp"

#include <bit>

namespace dictation_text {

PhraseTrie::PhraseTrie() : entries_(1, kNoEntry) { root_ascii_.fill(kNoNode); }

void PhraseTrie::reserve(size_t code_points) {
    entries_.reserve(code_points + 1);
    // Keep the edge table at most half full.
    size_t wanted = std::bit_ceil(code_points * 2 + 16);
    if (wanted > edges_.size()) {
        std::vector<Edge> old = std::move(edges_);
        edges_.assign(wanted, Edge{kEmptyKey, kNoNode});
        mask_ = wanted - 1;
        shift_ = 64u - static_cast<unsigned>(std::countr_zero(wanted));
        for (const Edge& e : old) {
            if (e.key != kEmptyKey) {
                size_t i = slot_of(e.key);
                while (edges_[i].key != kEmptyKey) {
                    i = (i + 1) & mask_;
                }
                edges_[i] = e;
            }
        }
    }
}

void PhraseTrie::grow() { reserve(edges_.size()); }

std::int32_t PhraseTrie::add_child(std::int32_t node, Py_UCS4 cp) {
    const auto created = static_cast<std::int32_t>(entries_.size());
    entries_.push_back(kNoEntry);
    if (node == kRoot && cp < root_ascii_.size()) {
        root_ascii_[cp] = created;
        return created;
    }
    if ((edge_count_ + 1) * 2 > edges_.size()) {
        grow();
    }
    const std::uint64_t key = edge_key(node, cp);
    size_t i = slot_of(key);
    while (edges_[i].key != kEmptyKey) {
        i = (i + 1) & mask_;
    }
    edges_[i] = Edge{key, created};
    ++edge_count_;
    return created;
}

std::int32_t& PhraseTrie::entry_slot(const Py_UCS4* cps, size_t n) {
    std::int32_t node = kRoot;
    for (size_t k = 0; k < n; ++k) {
        std::int32_t next = child(node, cps[k]);
        node = next != kNoNode ? next : add_child(node, cps[k]);
    }
    return entries_[static_cast<size_t>(node)];
}

}  // namespace dictation_text
