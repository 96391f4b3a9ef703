// The action table of parse_text_to_actions: command phrases and symbol words, normalised,
// to the action that a match of each produces.
#pragma once

#include <Python.h>

#include <vector>

#include "actions/action_entry.hpp"
#include "reuse/command_snapshot.hpp"
#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_list.hpp"

namespace dictation_text {

class ActionTable {
public:
    // Command phrases first, in list order, the last of equal forms winning; then the
    // symbol words in the mapping's order, kept only where the form is still free.
    // With `for_reuse`, notes what the command list held (commands()). -1 with an exception
    // set on failure.
    int build(PyObject* command_configs, PyObject* word_to_symbol, bool for_reuse);

    // Building it ran no Python code, so that a later call may reuse it while its
    // configuration stays unchanged: every command entry is an exact tuple or list.
    bool reusable() const { return reusable_; }
    const CommandSnapshot& commands() const { return commands_; }
    // False once the table holds the only reference to the command list it was built from.
    bool can_come_again() const { return commands_.held_elsewhere(); }

    // Makes the table ready for the calls that reuse it.
    void prepare_for_reuse() {
        for (ActionEntry& e : entries_) {
            e.keep_template();
        }
    }

    const scan::PhraseList& phrases() const { return phrases_; }
    const ActionEntry& entry(scan::Entry index) const {
        return entries_[static_cast<size_t>(index)];
    }
    size_t entry_count() const { return entries_.size(); }

private:
    int add_command_entry(PyObject* command_entry, bool for_reuse);
    int add_symbol_words(PyObject* word_to_symbol);
    // Adds `entry` for the normalised form of `phrase` unless the form is empty; -1 with an
    // exception set on failure.
    int add_phrase(PyObject* phrase, ActionEntry entry, scan::SameForm same_form);

    scan::PhraseList phrases_;
    std::vector<ActionEntry> entries_;
    scan::CodePointBuffer form_;
    bool reusable_ = true;
    CommandSnapshot commands_;
};

}  // namespace dictation_text
