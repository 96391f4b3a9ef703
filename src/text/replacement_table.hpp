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
    // An entry's symbol and the key it came from, held: `phrase_list` may read the key's code
    // points in place.
    struct Held {
        Ref symbol;  // exact str or None
        Ref key;
        SymbolView view;  // of `symbol`
    };

    ReplacementTable() = default;
    ReplacementTable(ReplacementTable&&) = default;
    ReplacementTable& operator=(ReplacementTable&&) = default;
    ~ReplacementTable();

    scan::PhraseList phrase_list;  // entry i stands for held[i]
    std::vector<Held> held;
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
