// The table of one call: built by the call, or reused from an earlier call with the same,
// unchanged configuration, together with its phrase trie.
#pragma once

#include <Python.h>

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "common/dict_watch.hpp"
#include "scan/trie_scan.hpp"
#include "shared/configuration_cache.hpp"
#include "shared/lowered_text.hpp"
#include "shared/phrase_scan.hpp"

namespace dictation_text {

// The table that one call uses. `Table` has reusable(), true when building it ran no Python
// code; can_come_again(), false once no caller can pass its configuration again; and
// phrases().
//
// A call that finds its configuration kept and unchanged uses that table and keeps nothing
// else. Any other call watches the dict while it runs, and when it ends keeps what it built
// for later calls, unless a watched dict changed meanwhile: Python code that the call ran, or
// a finaliser, may have changed the dict after the table was read from it.
template <class Table>
class TableForCall {
public:
    using Cache = ConfigurationCache<Table>;
    using Prepared = typename Cache::Prepared;

    explicit TableForCall(Cache& cache) : cache_(cache) {}
    TableForCall(const TableForCall&) = delete;
    TableForCall& operator=(const TableForCall&) = delete;

    ~TableForCall() {
        if (dict_ != nullptr) {
            PyObject* pending = PyErr_GetRaisedException();
            keep_for_later_calls();
            PyErr_SetRaisedException(pending);
        }
    }

    // Reuses the configuration named by (dict, commands) from the cache when it was kept and
    // `still_valid(table)` holds; otherwise builds this call's table with
    // `build(table, for_reuse)`, exactly as a call that keeps nothing does, or takes the one
    // its first call built, unchanged, and prepares it for reuse when the configuration was
    // seen before. `for_reuse` tells `build` to note what `still_valid` will compare. With
    // `eligible` false, the configuration is not one that can be kept (a null `dict` is never
    // kept). -1 with an exception set when building fails.
    template <class Build, class StillValid>
    int init(PyObject* dict, PyObject* commands, bool eligible, Build&& build,
             StillValid&& still_valid) {
        eligible = eligible && kReuse != Reuse::Never && dict_watch_available() &&
                   dict_changes_reported(dict);
        if (!eligible) {
            return build(local_, false);
        }
        typename Cache::Found found = cache_.find(dict, commands);
        if (found.prepared && still_valid(found.prepared->table)) {
            prepared_ = std::move(found.prepared);
            return 0;
        }
        if (!watch_dict(dict)) {
            return build(local_, false);
        }
        dict_ = dict;
        commands_ = commands;
        changes_ = dict_changes_seen();
        // A configuration kept, or seen with its table, that changed since counts as new.
        bool prepare = kReuse == Reuse::Always || (found.seen && !found.prepared);
        if (found.table) {
            if (still_valid(*found.table)) {
                if (fits(*found.table)) {
                    prepared_ = Counted<Prepared>::make(std::move(*found.table));
                } else {
                    local_ = std::move(*found.table);
                }
                built_ = true;
                return 0;
            }
            prepare = false;
        }
        if (build(local_, true) < 0) {
            return -1;
        }
        built_ = local_.reusable();
        if (built_ && prepare && fits(local_)) {
            prepared_ = Counted<Prepared>::make(std::move(local_));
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
    static bool fits(const Table& t) { return t.phrases().total_length() <= Cache::kCodePoints; }

    // What this call built, kept for later calls (a table too large is only noted), and the
    // call's watch ended unless the cache took it over. What the cache let go is released
    // here, after the call's result is made.
    void keep_for_later_calls() noexcept {
        typename Cache::Released released;
        bool watch_taken = false;
        if (built_ && std::uncaught_exceptions() == 0 && dict_changes_seen() == changes_) {
            try {
                std::unique_ptr<Table> table;
                if (!prepared_ && fits(local_)) {
                    table = std::make_unique<Table>(std::move(local_));
                }
                watch_taken =
                    cache_.keep(dict_, commands_, std::move(prepared_), std::move(table), released);
            } catch (const std::bad_alloc&) {
                // Kept nothing: later calls build their own table.
            }
        }
        if (!watch_taken) {
            unwatch_dict(dict_);
        }
    }

    Cache& cache_;
    Table local_;
    Counted<Prepared> prepared_;
    PyObject* dict_ = nullptr;  // watched by this call while it runs, when it may keep a table
    PyObject* commands_ = nullptr;
    std::uint64_t changes_ = 0;
    bool built_ = false;  // this call built a table that later calls may reuse
};

}  // namespace dictation_text
