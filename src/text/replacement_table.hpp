// The table of `_do_replacements`: normalised spoken words to their symbols.
#pragma once

#include <Python.h>

#include <vector>

#include "common/ref.hpp"
#include "scan/phrase_index.hpp"

namespace dictation_text {

struct ReplacementTable {
    PhraseIndex phrases;       // entry i stands for symbols[i]; initialised by the caller
    std::vector<Ref> symbols;  // exact str or None

    // Fills the table from the dict `word_to_symbol` in its iteration order; among keys that
    // normalise alike the last one's symbol wins. Every entry is checked, also those whose
    // key cannot occur in the text. -1 with an exception set on failure.
    int build(PyObject* word_to_symbol);
};

}  // namespace dictation_text
