// The replacement that re.sub calls for each match of the sentence-break pattern:
// " " followed by the word of group 1, lower-cased when it is in title case.
#pragma once

#include <Python.h>

namespace dictation_text {

// Creates the callable's type; once, at module initialisation. -1 with an exception on failure.
int init_sentence_break_callable_type();

// A new callable, or null with an exception set.
PyObject* new_sentence_break_callable();

}  // namespace dictation_text
