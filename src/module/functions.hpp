// The public functions process_text and parse_text_to_actions.
#pragma once

#include <Python.h>

namespace dictation_text {

// New function objects for the module namespace; null with an exception set on failure.
PyObject* new_process_text_function();
PyObject* new_parse_text_to_actions_function();

}  // namespace dictation_text
