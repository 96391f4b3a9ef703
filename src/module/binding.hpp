// The binding layer of the public functions: vectorcall arguments to the values of a body.
#pragma once

#include <Python.h>

#include "common/ref.hpp"

namespace dictation_text {

enum class ArgumentType { Str, Dict, List, Truth };

struct Parameter {
    PyObject* const* name;  // interned name, in the module's constants
    ArgumentType type;
};

constexpr Py_ssize_t kMaxParameters = 5;

struct Signature {
    const char* name;            // public name, as used in the messages
    const char* traceback_name;  // "dictation_text." + name
    Py_ssize_t required;         // the leading parameters that must be given
    Py_ssize_t count;            // all parameters, each of which may be given by position
    Parameter parameters[kMaxParameters];
};

// The bound values in parameter order. `engine` defaults to "google"; the Truth parameter is
// reduced to `truth` and its slot left empty.
struct BoundArguments {
    Ref values[kMaxParameters];
    bool truth = true;
};

// Binds one call. On failure returns -1 with the TypeError (or the truth test's exception)
// set; count, keyword and truth errors carry a traceback entry for the function, type errors
// none.
int bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, BoundArguments& bound);

}  // namespace dictation_text
