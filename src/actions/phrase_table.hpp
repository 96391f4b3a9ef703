// The phrase table of parse_text_to_actions: command phrases and symbol words, normalised,
// to the action that a match of each produces.
#pragma once

#include <Python.h>

#include <vector>

#include "actions/action_entry.hpp"
#include "scan/normalised.hpp"
#include "scan/phrase_list.hpp"

namespace dictation_text {

class PhraseTable {
public:
    // Command phrases first, in list order, the last of equal forms winning; then the
    // symbol words in the mapping's order, kept only where the form is still free.
    // -1 with an exception set on failure.
    int build(PyObject* command_configs, PyObject* word_to_symbol);

    const PhraseList& phrases() const { return phrases_; }
    ActionEntry& entry(std::int32_t index) { return entries_[static_cast<size_t>(index)]; }

private:
    int add_command_entry(PyObject* command_entry);
    int add_symbol_words(PyObject* word_to_symbol);
    // Adds `entry` for the normalised form of `phrase` unless the form is empty; -1 with an
    // exception set on failure.
    int add_phrase(PyObject* phrase, ActionEntry entry, bool replaces);

    PhraseList phrases_;
    std::vector<ActionEntry> entries_;
    CodePointBuffer form_;
};

}  // namespace dictation_text
