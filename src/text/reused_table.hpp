// The table of one call: built by the call, or reused from an earlier call with the same,
// unchanged configuration, together with its phrase trie.
#pragma once

#include <Python.h>

#include <memory>
#include <utility>

#include "scan/phrase_trie.hpp"
#include "scan/trie_scan.hpp"
#include "text/configuration_cache.hpp"
#include "text/lowered_text.hpp"
#include "text/phrase_scan.hpp"

namespace dictation_text {

// A table kept for reuse, with the trie of its phrases built once.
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

// The table that one call uses. `Table` has reusable(), true when building it ran no Python
// code, and phrases().
template <class Table>
class TableForCall {
public:
    // Reuses the configuration named by (dict, other) from `cache` when one was built and
    // `still_valid(table)` holds; otherwise builds this call's table with
    // `build(table, for_reuse)`, exactly as a call that keeps nothing does, and keeps it for
    // later calls when it is reusable and the configuration was seen before. `for_reuse`
    // tells `build` to note what `still_valid` will compare. With `eligible` false, the
    // configuration is not one that can be kept (a null `dict` is never kept). -1 with an
    // exception set when building fails.
    template <class Build, class StillValid>
    int init(ConfigurationCache<PreparedTable<Table>>& cache, PyObject* dict, PyObject* other,
             bool eligible, Build&& build, StillValid&& still_valid) {
        eligible = eligible && kReuse != Reuse::Never && dict_watch_available();
        typename ConfigurationCache<PreparedTable<Table>>::Found found;
        if (eligible) {
            found = cache.find(dict, other);
            if (found.built && still_valid(found.built->table)) {
                prepared_ = std::move(found.built);
                return 0;
            }
            // A configuration that changed since it was built counts as new.
            found.seen = found.seen && !found.built;
        }
        const bool prepare = eligible && (kReuse == Reuse::Always || found.seen);
        if (build(local_, prepare) < 0) {
            return -1;
        }
        if (eligible && local_.reusable()) {
            if (prepare) {
                prepared_ = std::make_shared<const PreparedTable<Table>>(std::move(local_));
            }
            cache.keep(dict, other, prepared_);
        }
        return 0;
    }

    const Table& table() const { return prepared_ ? prepared_->table : local_; }

    // Scans the text of `lowered` for the table's phrases, as scan_phrases does.
    template <class Sink>
    int scan(const LoweredText& lowered, Sink& sink) const {
        if (prepared_) {
            return scan::scan_with_trie(prepared_->trie, lowered.subject(), sink);
        }
        return scan_phrases(lowered, local_.phrases(), sink);
    }

private:
    Table local_;
    std::shared_ptr<const PreparedTable<Table>> prepared_;
};

}  // namespace dictation_text
