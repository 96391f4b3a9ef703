// Traceback entries for the module's own functions: frames in file "dictation_text".
#pragma once

#include <Python.h>

namespace dictation_text {

// The namespace that the frames of the entries have as their globals: the module's, set once
// it exists. Before that, entries get an empty namespace of their own.
void set_traceback_globals(PyObject* globals);

// Adds a frame "function_name" in file "dictation_text" at `line` to the traceback of the
// pending exception. The line identifies the failing step of the function. If the frame
// cannot be made, the pending exception is left as it was.
void add_traceback_entry(const char* function_name, int line);

}  // namespace dictation_text
