// What a function built from a caller's configuration, kept while it is provably unchanged,
// for a host that passes the same objects on every call.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "reuse/counted.hpp"
#include "reuse/dict_watch.hpp"
#include "reuse/prepared_table.hpp"

namespace dictation_text {

// When a call reuses what an earlier call built from the same configuration. Release builds
// keep a configuration's table from its first call and prepare it for reuse at its second,
// so that one seen once costs no more than before; builds for the test suite can force
// either way (CMake DICTATION_TEXT_FORCE_PATH).
enum class Reuse {
    Never,           // every call builds its own table
    WhenSeenBefore,  // the second call with a configuration prepares what later calls reuse
    Always,          // the first call prepares it
};
#if defined(DICTATION_TEXT_FORCE_PATH_REUSE)
inline constexpr Reuse kReuse = Reuse::Always;
#elif defined(DICTATION_TEXT_FORCE_PATH_SPANS) || defined(DICTATION_TEXT_FORCE_PATH_TRIE)
inline constexpr Reuse kReuse = Reuse::Never;
#else
inline constexpr Reuse kReuse = Reuse::WhenSeenBefore;
#endif

// The configurations of one function, each named by the identity of a watched dict and of
// its command list (or null), with what was built of it: a table prepared for reuse (kept),
// or the table of the one call that had it so far, or nothing (seen). A change to the dict,
// or its end, makes its configurations stale: they are never found again and go soon after.
// Whatever else a table depends on, its user checks before using it.
//
// Nothing that the cache releases goes while the cache is being changed, nor between a call
// finding a table unchanged and its use: a call's releases go when it ends, and their
// finalisers may change any dict, which the watcher then reports.
template <class Table>
class ConfigurationCache final : public DictListener {
public:
    using Prepared = PreparedTable<Table>;

    // Configurations kept prepared, and noted in all (the prepared ones among them).
    static constexpr size_t kKept = 8;
    static constexpr size_t kSlots = 16;
    // Configurations seen once that keep their table for their second call: the latest one
    // alone, so that a new configuration on every call holds hardly more than when nothing
    // is kept.
    static constexpr size_t kSeenTables = 1;
    // Code points of the phrases of every table held; a table with more is not kept.
    static constexpr size_t kCodePoints = size_t{1} << 20;

    struct Found {
        Counted<Prepared> prepared;  // kept for reuse, or null
        std::unique_ptr<Table> table;              // the table of its one earlier call, or null
        bool seen = false;                         // an earlier call had this configuration
    };

    // What a change of the cache let go, released when this goes.
    class Released {
    public:
        Released() = default;
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        friend class ConfigurationCache;
        void put(Counted<Prepared>&& prepared, std::unique_ptr<Table>&& table) {
            if ((prepared != nullptr || table != nullptr) && count_ < held_.size()) {
                held_[count_].prepared = std::move(prepared);
                held_[count_].table = std::move(table);
                ++count_;
            }
        }
        struct Held {
            Counted<Prepared> prepared;
            std::unique_ptr<Table> table;
        };
        // One change lets go of at most every table held and the one it was given.
        std::array<Held, kSlots + 1> held_;
        size_t count_ = 0;
    };

    // Whether the dict watcher tells this cache of changes: a cache that is not told keeps
    // nothing.
    void set_told_of_changes(bool told) { told_of_changes_ = told; }
    bool told_of_changes() const { return told_of_changes_; }

    // The configuration (dict, commands) unless it is stale, its table taken over by the
    // caller. Releases nothing and runs no Python code.
    Found find(PyObject* dict, PyObject* commands) {
        for (size_t n = 0; n < kSlots; ++n) {
            // The configuration found last comes first: hosts pass the same one again.
            const size_t k = (last_ + n) % kSlots;
            Slot& s = slots_[k];
            if (s.dict == dict && s.commands == commands && !s.stale) {
                s.used = ++clock_;
                last_ = k;
                return Found{s.prepared, std::move(s.table), true};
            }
        }
        return Found{};
    }

    // Keeps what a call built of (dict, commands) for later calls, in the configuration's own
    // slot or in place of another: `prepared`, or else `table`, the table of its first call
    // (or neither: it is only noted as seen). The call holds a watch of `dict`; true when a
    // new slot took it over, false when the call is to end it.
    bool keep(PyObject* dict, PyObject* commands, Counted<Prepared> prepared,
              std::unique_ptr<Table> table, Released& released) {
        drop_stale(released);
        drop_unreachable(released);
        Slot* target = nullptr;
        for (Slot& s : slots_) {
            if (s.dict == dict && s.commands == commands) {
                target = &s;
                break;
            }
        }
        const bool new_slot = target == nullptr;
        if (new_slot) {
            target = free_slot(prepared != nullptr, released);
            target->dict = dict;
            target->commands = commands;
        } else if (prepared != nullptr && !target->kept()) {
            make_room_among_kept(released);
        }
        released.put(std::move(target->prepared), std::move(target->table));
        target->prepared = std::move(prepared);
        target->table = target->prepared ? nullptr : std::move(table);
        target->used = ++clock_;
        within_bounds(*target, released);
        return new_slot;
    }

    bool dict_changed(PyObject* dict, bool freed) override {
        bool found = false;
        for (Slot& s : slots_) {
            if (s.dict == dict) {
                s.stale = true;
                s.freed = s.freed || freed;
                found = true;
            }
        }
        return found;
    }

    void release_out_of_date() override {
        Released released;
        drop_stale(released);
    }

    void release_all() override {
        Released released;
        for (Slot& s : slots_) {
            released.put(std::move(s.prepared), std::move(s.table));
            s = Slot{};
        }
    }

private:
    struct Slot {
        PyObject* dict = nullptr;      // watched while in a slot; compared, never read
        PyObject* commands = nullptr;  // compared, never read
        Counted<Prepared> prepared;
        std::unique_ptr<Table> table;
        std::uint64_t used = 0;
        bool stale = false;  // the dict changed or was freed
        bool freed = false;  // it was freed: its watch is over

        bool kept() const { return prepared != nullptr; }
        bool holds_table() const { return prepared != nullptr || table != nullptr; }
        const Table* held_table() const { return prepared ? &prepared->table : table.get(); }
    };

    // Empties a slot, its dict unwatched unless it was freed.
    void drop(Slot& s, Released& released) {
        released.put(std::move(s.prepared), std::move(s.table));
        PyObject* dict = s.freed ? nullptr : s.dict;
        s = Slot{};
        if (dict != nullptr) {
            unwatch_dict(dict);
        }
    }

    void drop_stale(Released& released) {
        for (Slot& s : slots_) {
            if (s.stale) {
                drop(s, released);
            }
        }
    }

    // Tables that no call can use again: no caller holds their command list any more.
    void drop_unreachable(Released& released) {
        for (Slot& s : slots_) {
            if (s.holds_table() && !s.held_table()->can_come_again()) {
                drop(s, released);
            }
        }
    }

    // A slot for a new configuration: a free one, else the least recently used of those
    // seen only (a configuration to be kept prepared first makes room among the kept). A
    // run of configurations each seen once does not push out one that calls reuse.
    Slot* free_slot(bool to_be_kept, Released& released) {
        if (to_be_kept) {
            make_room_among_kept(released);
        }
        for (Slot& s : slots_) {
            if (s.dict == nullptr) {
                return &s;
            }
        }
        Slot* seen = least_recently_used([](const Slot& s) { return !s.kept(); });
        drop(*seen, released);
        return seen;
    }

    void make_room_among_kept(Released& released) {
        if (count([](const Slot& s) { return s.kept(); }) >= kKept) {
            drop(*least_recently_used([](const Slot& s) { return s.kept(); }), released);
        }
    }

    // At most kSeenTables tables of configurations seen once, and kCodePoints code points
    // of phrases in all: the oldest tables of those seen once go first, then the least
    // recently used of the kept, never `newest`.
    void within_bounds(Slot& newest, Released& released) {
        auto seen_table = [&](const Slot& s) { return s.table != nullptr && &s != &newest; };
        while (count([](const Slot& s) { return s.table != nullptr; }) > kSeenTables) {
            Slot* oldest = least_recently_used(seen_table);
            released.put(nullptr, std::move(oldest->table));
        }
        while (held_code_points() > kCodePoints) {
            if (Slot* oldest = least_recently_used(seen_table)) {
                released.put(nullptr, std::move(oldest->table));
            } else if (Slot* kept = least_recently_used(
                           [&](const Slot& s) { return s.kept() && &s != &newest; })) {
                drop(*kept, released);
            } else {
                released.put(std::move(newest.prepared), std::move(newest.table));
            }
        }
    }

    size_t held_code_points() const {
        size_t total = 0;
        for (const Slot& s : slots_) {
            if (s.holds_table()) {
                total += s.held_table()->phrases().total_length();
            }
        }
        return total;
    }

    template <class Pred>
    size_t count(Pred&& pred) const {
        size_t n = 0;
        for (const Slot& s : slots_) {
            if (s.dict != nullptr && pred(s)) {
                ++n;
            }
        }
        return n;
    }

    // The least recently used slot in use for which pred holds, or null.
    template <class Pred>
    Slot* least_recently_used(Pred&& pred) {
        Slot* found = nullptr;
        for (Slot& s : slots_) {
            if (s.dict != nullptr && pred(s) && (found == nullptr || s.used < found->used)) {
                found = &s;
            }
        }
        return found;
    }

    std::array<Slot, kSlots> slots_{};
    size_t last_ = 0;
    std::uint64_t clock_ = 0;
    bool told_of_changes_ = false;
};

}  // namespace dictation_text
