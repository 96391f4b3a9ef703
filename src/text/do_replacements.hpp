// _do_replacements: spoken words and phrases replaced by their symbols.
#pragma once

#include <Python.h>


namespace dictation_text {

// `text` is a str or None, `word_to_symbol` a dict or None. An empty or None mapping, or an
// empty or None text, returns `text` itself; otherwise a new str in which each match of a
// normalised key, longest first and between word boundaries, is replaced by its symbol.
// Returns a new reference, or null with an exception set.
// A mapping passed again, unchanged, reuses the table and trie built from it.
PyObject* do_replacements(PyObject* text, PyObject* word_to_symbol);

}  // namespace dictation_text
