// Raising the module's own errors, and turning a failed C++ allocation into MemoryError.
#pragma once

#include <Python.h>

#include <new>

namespace dictation_text {

// TypeError "Expected <expected>, got <type name of obj>"; returns -1.
inline int raise_expected(const char* expected, PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", expected, Py_TYPE(obj)->tp_name);
    return -1;
}

// Runs f() and returns its result; when a C++ allocation fails on the way, the objects held
// are released as the stack unwinds and MemoryError is raised instead (null returned).
template <class F>
PyObject* with_memory_errors(F&& f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

}  // namespace dictation_text
