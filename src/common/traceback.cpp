#include "common/traceback.hpp"

#include <Python.h>
#include <frameobject.h>

#include <new>
#include <string_view>
#include <vector>

#include "common/ref.hpp"

namespace dictation_text {

namespace {

// Code objects made for the entries, one per function name and line, kept for the life of
// the process: the module has a few dozen such places.
struct CachedCode {
    std::string_view function_name;
    int line;
    PyObject* code;
};
std::vector<CachedCode> code_cache;

PyObject* frame_globals = nullptr;  // borrowed from the module, which is never freed

PyObject* code_for(const char* function_name, int line) {
    const std::string_view name(function_name);
    for (const CachedCode& cached : code_cache) {
        if (cached.line == line && cached.function_name == name) {
            return cached.code;
        }
    }
    PyObject* code =
        reinterpret_cast<PyObject*>(PyCode_NewEmpty("dictation_text", function_name, line));
    if (code != nullptr) {
        try {
            code_cache.push_back(CachedCode{name, line, code});
        } catch (const std::bad_alloc&) {
            Py_DECREF(code);  // no room to keep it: the entry is left out
            code = nullptr;
        }
    }
    return code;
}

}  // namespace

void set_traceback_globals(PyObject* globals) {
    frame_globals = globals;
}

void add_traceback_entry(const char* function_name, int line) {
    PyObject* pending = PyErr_GetRaisedException();
    if (pending == nullptr) {
        return;
    }
    Ref globals_for_frame = Ref::borrow(frame_globals);
    if (!globals_for_frame) {
        // Only during a failed initialisation before the namespace exists.
        globals_for_frame = Ref::steal(PyDict_New());
    }
    Ref frame;
    PyObject* code = globals_for_frame ? code_for(function_name, line) : nullptr;
    if (code != nullptr) {
        frame = Ref::steal(reinterpret_cast<PyObject*>(
            PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code),
                        globals_for_frame.get(), nullptr)));
    }
    PyErr_Clear();
    PyErr_SetRaisedException(pending);
    if (frame) {
        PyTraceBack_Here(reinterpret_cast<PyFrameObject*>(frame.get()));
    }
}

}  // namespace dictation_text
