// Whether re.sub does what the standard library's did when the module imported `re`: the
// clean-up does re.sub's work itself only while it does.
#pragma once

#include <Python.h>

namespace dictation_text {

// Keeps `re`, the module imported at initialisation as the global `re` of the module
// namespace, and what its sub runs on each call. A `re` that is not the standard library's module as
// this file knows it, or that cannot be watched, is kept as never intact. -1 with an
// exception set on failure.
int keep_imported_re(PyObject* re);

// re.sub, as getattr(re, "sub") gives it: a new reference, or null with the AttributeError
// set. While `re` is the module kept, of the exact module type, and no watched dict has
// changed, that is the sub kept, and no look-up is made.
PyObject* sub_of(PyObject* re);

// Whether `re` and `sub`, as a call fetched them, are the module kept and its sub, with
// nothing changed that sub runs on the clean-up's calls (its code and keyword defaults, the code of
// re._compile, the names of re's namespace, the builtins they use, the types whose methods
// they call). Runs no Python code.
bool re_sub_is_intact(PyObject* re, PyObject* sub);

}  // namespace dictation_text
