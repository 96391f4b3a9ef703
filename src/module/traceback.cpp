/*
 * Wraps an empty code object in a new frame and links that frame into the traceback of the
 * exception being raised.
 */
#include "module/traceback.hpp"

#include <Python.h>
#include <frameobject.h>

#include "common/ref.hpp"
#include "module/state.hpp"

namespace dictation_text {

void add_traceback_entry(const char* function_name, int line) {
    // Taken off the thread state first, so that the objects below are created with no exception
    // set.
    PyObject* pending = PyErr_GetRaisedException();
    if (pending == nullptr) {
        return;
    }
    PyObject* globals = module_state.globals;
    Ref globals_for_frame = Ref::borrow(globals);
    if (!globals_for_frame) {
        // Only during a failed initialisation before the namespace exists.
        globals_for_frame = Ref::steal(PyDict_New());
    }
    Ref code;
    Ref frame;
    if (globals_for_frame) {
        code = Ref::steal(reinterpret_cast<PyObject*>(
            PyCode_NewEmpty("dictation_text", function_name, line)));
    }
    if (code) {
        frame = Ref::steal(reinterpret_cast<PyObject*>(
            PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()),
                        globals_for_frame.get(), nullptr)));
    }
    // Drops an error left by a failed creation, then restores the caller's exception, which
    // PyTraceBack_Here needs set to extend its traceback.
    PyErr_Clear();
    PyErr_SetRaisedException(pending);
    if (frame) {
        PyTraceBack_Here(reinterpret_cast<PyFrameObject*>(frame.get()));
    }
}

}  // namespace dictation_text
