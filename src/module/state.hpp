// Process-wide state of the module, filled by the create and exec slots.
#pragma once

#include <Python.h>

#include <cstdint>

namespace dictation_text {

struct ModuleState {
    std::int64_t interpreter_id = -1;  // the interpreter that first created the module
    PyObject* module = nullptr;        // the initialised module object, or null
    PyObject* globals = nullptr;       // its namespace dict (borrowed from `module`)
};

extern ModuleState module_state;

}  // namespace dictation_text
