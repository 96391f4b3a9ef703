// The table of one call: built by the call, or reused from an earlier call with the same,
// unchanged configuration, together with its phrase trie.
#pragma once

#include <Python.h>

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "common/thread_end.hpp"
#include "reuse/configuration_cache.hpp"
#include "reuse/dict_watch.hpp"
#include "reuse/kept_tables.hpp"
#include "scan/phrase_trie.hpp"

namespace dictation_text {

// The table that one call uses. `Table` has reusable(), true when building it ran no Python
// code; can_come_again(), false once no caller can pass its configuration again; and
// phrases().
//
// A call that finds its configuration kept and unchanged uses that table and keeps nothing
// else. Any other call watches the dict while it runs, and when it ends keeps what it built
// for later calls, unless a watched dict changed meanwhile: Python code that the call ran, or
// a finaliser, may have changed the dict after the table was read from it.
//
//     TableForCall<T> table;
//     if (!table.find(dict, commands, eligible, still_valid)) {
//         if (table.to_build().build(..., table.for_reuse()) < 0) { fail }
//         table.built();
//     }
template <class Table>
class TableForCall {
public:
    using Cache = ConfigurationCache<Table>;
    using Prepared = typename Cache::Prepared;

    // Throws std::bad_alloc when the cache of its kind cannot be made.
    TableForCall() : cache_(kept_tables<Table>()) {}
    TableForCall(const TableForCall&) = delete;
    TableForCall& operator=(const TableForCall&) = delete;

    ~TableForCall() {
        // A thread ended at interpreter exit keeps nothing and leaves the cache and the watch
        // alone (common/thread_end.hpp).
        if (thread_ended()) {
            return;
        }
        if (dict_ != nullptr) {
            PyObject* pending = PyErr_GetRaisedException();
            keep_for_later_calls();
            PyErr_SetRaisedException(pending);
        }
    }

    // True when this call has its table without building it: the configuration named by
    // (dict, commands) was kept and `still_valid(table)` holds, or its first call's table is
    // taken over unchanged (and prepared for reuse, the configuration being seen before).
    // False when the caller is to build to_build() as a call that keeps nothing does, telling
    // it for_reuse(), and then to call built(). With `eligible` false the configuration is not
    // one that can be kept (a null `dict` never is). Runs no Python code; throws
    // std::bad_alloc.
    template <class StillValid>
    bool find(PyObject* dict, PyObject* commands, bool eligible, StillValid&& still_valid) {
        eligible = eligible && kReuse != Reuse::Never && cache_.told_of_changes() &&
                   dict_watch_available() && dict_changes_reported(dict);
        if (!eligible) {
            return false;
        }
        typename Cache::Found found = cache_.find(dict, commands);
        if (found.prepared && still_valid(found.prepared->table)) {
            prepared_ = std::move(found.prepared);
            return true;
        }
        if (!watch_dict(dict)) {
            return false;
        }
        dict_ = dict;
        commands_ = commands;
        changes_ = dict_changes_seen();
        // A configuration kept, or seen with its table, that changed since counts as new.
        prepare_ = kReuse == Reuse::Always || (found.seen && !found.prepared);
        if (found.table) {
            if (still_valid(*found.table)) {
                if (fits(*found.table)) {
                    prepared_ = Counted<Prepared>::make(std::move(*found.table));
                } else {
                    local_ = std::move(*found.table);
                }
                built_ = true;
                return true;
            }
            // Released when the call ends, with what the cache lets go.
            not_used_ = std::move(found.table);
            prepare_ = false;
        }
        return false;
    }

    // The table that the caller builds when find() is false.
    Table& to_build() { return local_; }
    // Whether the build is to note what `still_valid` will compare.
    bool for_reuse() const { return dict_ != nullptr; }

    // After the build of to_build() succeeded: prepares it for reuse when its configuration
    // was seen before. Throws std::bad_alloc.
    void built() {
        built_ = dict_ != nullptr && local_.reusable();
        if (built_ && prepare_ && fits(local_)) {
            prepared_ = Counted<Prepared>::make(std::move(local_));
        }
    }

    const Table& table() const { return prepared_ ? prepared_->table : local_; }
    // The trie of a table prepared for reuse, or null: the phrases are then indexed for the
    // text of this call alone.
    const scan::PhraseTrie* trie() const { return prepared_ ? &prepared_->trie : nullptr; }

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
    std::unique_ptr<Table> not_used_;  // the first call's table, out of date
    PyObject* dict_ = nullptr;  // watched by this call while it runs, when it may keep a table
    PyObject* commands_ = nullptr;
    std::uint64_t changes_ = 0;
    bool prepare_ = false;  // the table built is to be prepared for reuse
    bool built_ = false;    // this call has a table that later calls may reuse
};

}  // namespace dictation_text
