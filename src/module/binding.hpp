// The binding layer of the public functions: vectorcall arguments to the values of a body.
#pragma once

#include <Python.h>

#include <span>

#include "common/ref.hpp"

namespace dictation_text {

// What a parameter accepts: exactly a str, dict or list (or None), or any object, reduced to
// its truth value.
enum class ArgumentType { Str, Dict, List, Truth };

struct Parameter {
    PyObject* const* name;           // interned name, in the module's constants
    ArgumentType type;
    PyObject* const* default_value;  // bound when the parameter is omitted; null if none
};

constexpr Py_ssize_t kMaxParameters = 5;

// A Truth parameter has no default: omitted, it is true.
constexpr bool truth_has_no_default(std::span<const Parameter> parameters) {
    for (const Parameter& p : parameters) {
        if (p.type == ArgumentType::Truth && p.default_value != nullptr) {
            return false;
        }
    }
    return true;
}

struct Signature {
    const char* name;            // public name, as used in the messages
    const char* traceback_name;  // "dictation_text." + name
    Py_ssize_t required;         // the leading parameters that must be given
    std::span<const Parameter> parameters;  // each may be given by position or by keyword
};

// The bound values in parameter order, one slot per parameter. A Truth parameter is reduced
// to `truth` (true when omitted) and its slot left empty.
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
