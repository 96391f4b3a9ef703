// The table of `_do_replacements`: normalised spoken words to their symbols.
#pragma once

#include <Python.h>

#include <vector>

#include "common/ref.hpp"
#include "scan/phrase_list.hpp"

namespace dictation_text {

struct ReplacementTable {
    // What the result is made of for a symbol, read without touching the str: its code
    // points in place, and the largest of them.
    struct SymbolView {
        scan::Units units;
        Py_UCS4 max_char;
        bool none;  // the symbol is None
    };

    scan::PhraseList phrase_list;  // entry i stands for symbols[i]
    std::vector<Ref> symbols;      // exact str or None
    std::vector<SymbolView> views;  // of symbols[i]
    std::vector<Ref> keys;     // held: `phrases` may read their code points in place
    // Building it ran no Python code, so that a later call may reuse it while the mapping
    // stays unchanged: every key is an exact str.
    bool exact_keys = true;

    // Fills the table from the dict `word_to_symbol` in its iteration order; among keys that
    // normalise alike the last one's symbol wins. -1 with an exception set on failure.
    int build(PyObject* word_to_symbol);

    const scan::PhraseList& phrases() const { return phrase_list; }
    bool reusable() const { return exact_keys; }
    // A mapping is named by the dict alone, which a caller may pass again while it lives.
    bool can_come_again() const { return true; }
};

}  // namespace dictation_text
