// The clean-up's strip and three substitutions done by the module itself, in time linear in
// the text, with the results that str.strip and re.sub give.
#pragma once

#include <Python.h>

namespace dictation_text {

// For a non-empty exact str: the text as the strip, the leading-run, the trailing-run and the
// sentence-break substitution leave it, each sentence break's word lower-cased as str.lower
// does when str.istitle holds for it. The object itself where nothing changes, a new str
// (the empty one where nothing is left) otherwise; null with MemoryError set on failure.
// Runs no Python code.
PyObject* native_clean_up(PyObject* text);

}  // namespace dictation_text
