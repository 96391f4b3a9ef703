// Raising the module's own errors, and keeping C++ exceptions from crossing into Python.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "common/thread_end.hpp"

namespace dictation_text {

// TypeError "Expected <expected>, got <type name of obj>"; returns -1.
inline int raise_expected(const char* expected, PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", expected, Py_TYPE(obj)->tp_name);
    return -1;
}

// TypeError of str.lower applied to `obj`, which is not a str, as str.lower(obj) raises it.
inline void raise_lower_of_non_str(PyObject* obj) {
    PyErr_Format(PyExc_TypeError,
                 "descriptor 'lower' for 'str' objects doesn't apply to a '%.100s' object",
                 Py_TYPE(obj)->tp_name);
}

// Runs f() and returns its result (a new reference, or null with an exception set). A C++
// exception never leaves: the objects held are released as the stack unwinds, and a failed
// allocation (or a container that would outgrow its size type) becomes MemoryError, any other
// exception SystemError; null is returned. The one unwinding that goes on through it is that
// of a thread ended at interpreter exit (common/thread_end.hpp), which must not be stopped.
template <class F>
DICTATION_TEXT_CATCHES_FORCED_UNWIND PyObject* with_python_errors(F&& f) {
    try {
        return f();
    }
#if defined(DICTATION_TEXT_ENDED_THREADS_UNWIND)
    catch (const abi::__forced_unwind&) {
        throw;
    }
#endif
    catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::length_error&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_Format(PyExc_SystemError, "dictation_text: unexpected C++ exception: %s", e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "dictation_text: unexpected C++ exception");
    }
    return nullptr;
}

}  // namespace dictation_text
