// Raising the module's own TypeError for an object of the wrong type.
#pragma once

#include <Python.h>

namespace dictation_text {

// TypeError "Expected <expected>, got <type name of obj>"; returns -1.
inline int raise_expected(const char* expected, PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", expected, Py_TYPE(obj)->tp_name);
    return -1;
}

}  // namespace dictation_text
