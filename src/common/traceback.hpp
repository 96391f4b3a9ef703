// Traceback entries for the module's own functions: frames in file "dictation_text".
#pragma once

#include <Python.h>

#include <initializer_list>

namespace dictation_text {

// The namespace that the frames of the entries have as their globals: the module's, set once
// it exists. Before that, entries get an empty namespace of their own.
void set_traceback_globals(PyObject* globals);

// Adds a frame "function_name" in file "dictation_text" at `line` to the traceback of the
// pending exception. The line identifies the failing step of the function. If the frame
// cannot be made, the pending exception is left as it was.
void add_traceback_entry(const char* function_name, int line);

// Whether the lines of a function's steps, given in the order of the steps, are positive and
// ascending, so that each step has a line of its own.
constexpr bool lines_ascend(std::initializer_list<int> lines) {
    int previous = 0;
    for (int line : lines) {
        if (line <= previous) {
            return false;
        }
        previous = line;
    }
    return true;
}

}  // namespace dictation_text
