// _clean_whisper_text: tidies a Whisper transcript into one run of words.
#pragma once

#include <Python.h>

namespace dictation_text {

// Takes a str or None. None and "" come back as the same object; otherwise the text is
// stripped, the runs of break punctuation and whitespace at both ends are removed, and each
// run of break punctuation followed by whitespace and a word inside it becomes one blank
// (the word lower-cased when in title case): re.sub's results with the three patterns. While
// the global `re` of the module namespace `globals` and its sub are the ones imported
// (intact_re.hpp), the module does the work itself (native_clean_up.hpp); otherwise it calls
// that sub. Returns a new reference, or null with an exception set.
PyObject* clean_whisper_text(PyObject* text, PyObject* globals);

}  // namespace dictation_text
