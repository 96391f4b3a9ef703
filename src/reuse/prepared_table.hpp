// A table made ready for the calls that reuse it: its phrase trie built once.
#pragma once

#include <utility>

#include "scan/phrase_trie.hpp"

namespace dictation_text {

template <class Table>
struct PreparedTable {
    explicit PreparedTable(Table&& built) : table(std::move(built)) {
        trie.build(table.phrases());
        if constexpr (requires { table.prepare_for_reuse(); }) {
            table.prepare_for_reuse();
        }
    }

    Table table;
    scan::PhraseTrie trie;
};

}  // namespace dictation_text
