#include "actions/parse_text_to_actions.hpp"

#include <utility>
#include <vector>

#include "actions/action_entry.hpp"
#include "actions/action_table.hpp"
#include "common/errors.hpp"
#include "common/ref.hpp"
#include "common/traceback.hpp"
#include "reuse/table_for_call.hpp"
#include "strings/lowered_text.hpp"
#include "strings/phrase_scan.hpp"
#include "whisper/whisper_gate.hpp"

namespace dictation_text {

namespace {

constexpr const char* kTracebackName = "dictation_text.parse_text_to_actions";
// The lines of its traceback entries, one per step that can fail.
enum Line : int { kCleanUpLine = 1, kTableLine = 3, kLoweredCopyLine = 6, kScanLine = 7 };
static_assert(lines_ascend({kCleanUpLine, kTableLine, kLoweredCopyLine, kScanLine}));

// Collects the actions of the scan: the pending text before each match as a text action,
// then the match's own action dictionary, made at the phrase's first match in this call and
// given again at each later one.
class ActionSink {
public:
    ActionSink(PyObject* text, const ActionTable& table) : text_(text), table_(table) {
        actions_.reserve(kFew);
        few_.reserve(kFew);
    }

    int on_match(Py_ssize_t start, Py_ssize_t end, scan::Entry entry) {
        if (flush_pending(start) < 0) {
            return -1;
        }
        PyObject* action = dict_of(entry);
        if (action == nullptr) {
            return -1;
        }
        actions_.push_back(Ref::borrow(action));
        pending_from_ = end;
        return 0;
    }

    // Adds text[pending start:end] as a text action unless it is empty.
    int flush_pending(Py_ssize_t end) {
        if (end <= pending_from_) {
            return 0;
        }
        Ref pending = Ref::steal(PyUnicode_Substring(text_, pending_from_, end));
        Ref action = Ref::steal(pending ? new_text_action(pending.get()) : nullptr);
        if (!action) {
            return -1;
        }
        actions_.push_back(std::move(action));
        return 0;
    }

    // The new list of the actions collected, or null with an exception set.
    PyObject* list() {
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(actions_.size()));
        if (list == nullptr) {
            return nullptr;
        }
        for (size_t k = 0; k < actions_.size(); ++k) {
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(k), actions_[k].release());
        }
        return list;
    }

private:
    // The action dictionary of `entry` in this call; borrowed, null with an exception set.
    // A call matches few distinct phrases, so they are looked for in a row first.
    PyObject* dict_of(scan::Entry entry) {
        if (by_entry_.empty()) {
            for (const auto& [matched, dict] : few_) {
                if (matched == entry) {
                    return dict.get();
                }
            }
            if (few_.size() < kFew) {
                Ref dict = Ref::steal(table_.entry(entry).new_dict());
                PyObject* made = dict.get();
                if (made != nullptr) {
                    few_.emplace_back(entry, std::move(dict));
                }
                return made;
            }
            by_entry_.resize(table_.entry_count());
            for (auto& [matched, dict] : few_) {
                by_entry_[static_cast<size_t>(matched)] = std::move(dict);
            }
            few_.clear();
        }
        Ref& made = by_entry_[static_cast<size_t>(entry)];
        if (!made) {
            made = Ref::steal(table_.entry(entry).new_dict());
        }
        return made.get();
    }

    static constexpr size_t kFew = 16;

    PyObject* text_;
    const ActionTable& table_;
    std::vector<Ref> actions_;
    std::vector<std::pair<scan::Entry, Ref>> few_;  // the dictionaries made, while few
    std::vector<Ref> by_entry_;                     // then by entry
    Py_ssize_t pending_from_ = 0;
};

PyObject* fail(Line line) {
    add_traceback_entry(kTracebackName, line);
    return nullptr;
}

}  // namespace

PyObject* parse_text_to_actions(PyObject* text, PyObject* word_to_symbol, PyObject* command_configs,
                                PyObject* engine, bool clean_whisper, PyObject* globals) {
    Ref cleaned = text_after_whisper_gate(text, engine, clean_whisper, globals);
    if (!cleaned) {
        return fail(kCleanUpLine);
    }
    // A table depends on the dict, which the cache watches, and on the command list, which it
    // compares with what the table noted of it.
    TableForCall<ActionTable> table;
    const bool eligible = PyList_CheckExact(command_configs) && PyDict_CheckExact(word_to_symbol);
    if (!table.find(word_to_symbol, command_configs, eligible, [&](const ActionTable& t) {
            return t.commands().matches(command_configs);
        })) {
        if (table.to_build().build(command_configs, word_to_symbol, table.for_reuse()) < 0) {
            return fail(kTableLine);
        }
        table.built();
    }
    if (cleaned.get() == Py_None) {
        raise_lower_of_non_str(cleaned.get());
        return fail(kLoweredCopyLine);
    }
    LoweredText lowered;
    if (lowered.init(cleaned.get()) < 0) {
        return fail(kLoweredCopyLine);
    }
    ActionSink sink(cleaned.get(), table.table());
    PyObject* actions = nullptr;
    if (scan_phrases(lowered, table.table().phrases(), table.trie(), sink) < 0 ||
        sink.flush_pending(PyUnicode_GET_LENGTH(cleaned.get())) < 0 ||
        (actions = sink.list()) == nullptr) {
        return fail(kScanLine);
    }
    return actions;
}

}  // namespace dictation_text
