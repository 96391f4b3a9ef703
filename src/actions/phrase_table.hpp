// The phrase table of parse_text_to_actions: command phrases and symbol words, normalised,
// to the action that a match of each produces.
#pragma once

#include <Python.h>

#include <vector>

#include "actions/action_entry.hpp"
#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_list.hpp"

namespace dictation_text {

class PhraseTable {
public:
    // Command phrases first, in list order, the last of equal forms winning; then the
    // symbol words in the mapping's order, kept only where the form is still free.
    // -1 with an exception set on failure.
    int build(PyObject* command_configs, PyObject* word_to_symbol);

    const scan::PhraseList& phrases() const { return phrases_; }
    const ActionEntry& entry(scan::Entry index) const {
        return entries_[static_cast<size_t>(index)];
    }
    size_t entry_count() const { return entries_.size(); }

private:
    int add_command_entry(PyObject* command_entry);
    int add_symbol_words(PyObject* word_to_symbol);
    // Adds `entry` for the normalised form of `phrase` unless the form is empty; -1 with an
    // exception set on failure.
    int add_phrase(PyObject* phrase, ActionEntry entry, scan::SameForm same_form);

    scan::PhraseList phrases_;
    std::vector<ActionEntry> entries_;
    scan::CodePointBuffer form_;
};

}  // namespace dictation_text
