// What a function built from a caller's configuration, kept while it is provably unchanged,
// for a host that passes the same objects on every call.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>

#include "common/dict_watch.hpp"

namespace dictation_text {

// When a call reuses what an earlier call built from the same configuration. Release builds
// reuse a configuration from its second call on, so that one seen once costs no more than
// before; builds for the test suite can force either way (CMake DICTATION_TEXT_FORCE_PATH).
enum class Reuse {
    Never,           // every call builds its own table
    WhenSeenBefore,  // the second call with a configuration builds what later calls reuse
    Always,          // the first call builds it
};
#if defined(DICTATION_TEXT_FORCE_PATH_REUSE)
inline constexpr Reuse kReuse = Reuse::Always;
#elif defined(DICTATION_TEXT_FORCE_PATH_SPANS) || defined(DICTATION_TEXT_FORCE_PATH_TRIE)
inline constexpr Reuse kReuse = Reuse::Never;
#else
inline constexpr Reuse kReuse = Reuse::WhenSeenBefore;
#endif

// A few configurations, each named by the identity of a watched dict and of one more object
// (or null), and what was built of it (or nothing yet: seen once). A change to the dict, or
// its end, drops the configuration. Whatever else the built form depends on, its user checks
// before using it. A call holds the built form it uses, so that a configuration dropped
// meanwhile (by Python code that the call runs) stays valid for it.
template <class Built>
class ConfigurationCache final : public DictListener {
public:
    struct Found {
        std::shared_ptr<const Built> built;  // null when nothing was built yet
        bool seen = false;                   // an earlier call had this configuration
    };

    Found find(PyObject* dict, PyObject* other) {
        drop_stale();
        for (Slot& s : slots_) {
            if (s.dict == dict && s.other == other) {
                s.used = ++clock_;
                return Found{s.built, true};
            }
        }
        return Found{};
    }

    // Notes that (dict, other) was seen, with what was built of it (or null), in its own
    // slot or in place of another: a free one, else the one seen once and used least
    // recently, else the least recently used. A run of configurations each seen once does
    // not push out one that calls reuse.
    void keep(PyObject* dict, PyObject* other, std::shared_ptr<const Built> built) {
        drop_stale();
        Slot* target = nullptr;
        auto rank = [](const Slot& s) { return s.dict == nullptr ? 0 : s.built ? 2 : 1; };
        for (Slot& s : slots_) {
            if (s.dict == dict && s.other == other) {
                target = &s;
                break;
            }
            if (target == nullptr || rank(s) < rank(*target) ||
                (rank(s) == rank(*target) && s.used < target->used)) {
                target = &s;
            }
        }
        // What the slot held goes only once the slots are in order: releasing it can run
        // Python code, and so another call.
        std::shared_ptr<const Built> released = std::move(target->built);
        if (target->dict != dict || target->other != other) {
            PyObject* old = target->dict;
            *target = Slot{};
            if (old != nullptr) {
                unwatch_dict(old);
            }
            if (!watch_dict(dict)) {
                return;
            }
            target->dict = dict;
            target->other = other;
        }
        target->built = std::move(built);
        target->used = ++clock_;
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

    void release_out_of_date() override { drop_stale(); }

    void release_all() override {
        std::array<std::shared_ptr<const Built>, kSlots> released;
        for (size_t k = 0; k < kSlots; ++k) {
            released[k] = std::move(slots_[k].built);
            slots_[k] = Slot{};
        }
    }

private:
    static constexpr size_t kSlots = 4;

    struct Slot {
        PyObject* dict = nullptr;   // watched while in a slot; compared, never read
        PyObject* other = nullptr;  // compared, never read
        std::shared_ptr<const Built> built;
        std::uint64_t used = 0;
        bool stale = false;  // the dict changed or was freed
        bool freed = false;  // it was freed: its watch is over
    };

    // Forgets the configurations whose dict changed, outside the watcher, which may release
    // nothing itself.
    void drop_stale() {
        std::array<std::shared_ptr<const Built>, kSlots> dropped;
        for (size_t k = 0; k < kSlots; ++k) {
            Slot& s = slots_[k];
            if (!s.stale) {
                continue;
            }
            dropped[k] = std::move(s.built);
            PyObject* dict = s.freed ? nullptr : s.dict;
            s = Slot{};
            if (dict != nullptr) {
                unwatch_dict(dict);
            }
        }
    }

    std::array<Slot, kSlots> slots_{};
    std::uint64_t clock_ = 0;
};

}  // namespace dictation_text
