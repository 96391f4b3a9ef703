// The table of `_do_replacements`: normalised spoken words to their symbols.
#pragma once

#include <Python.h>

#include <vector>

#include "common/ref.hpp"
#include "scan/phrase_list.hpp"

namespace dictation_text {

struct ReplacementTable {
    scan::PhraseList phrases;  // entry i stands for symbols[i]
    std::vector<Ref> symbols;  // exact str or None
    std::vector<Ref> keys;     // held: `phrases` may read their code points in place

    // Fills the table from the dict `word_to_symbol` in its iteration order; among keys that
    // normalise alike the last one's symbol wins. -1 with an exception set on failure.
    int build(PyObject* word_to_symbol);
};

}  // namespace dictation_text
