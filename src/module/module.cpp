// The extension module: its definition and the create and exec slots of multi-phase
// initialisation. The module lives in one interpreter per process and is initialised once.
#include <Python.h>

#include "common/constants.hpp"
#include "common/init.hpp"
#include "common/ref.hpp"
#include "common/terminated.hpp"
#include "common/traceback.hpp"
#include "module/functions.hpp"
#include "module/state.hpp"
#include "reuse/init.hpp"
#include "whisper/init.hpp"
#include "whisper/intact_re.hpp"

namespace dictation_text {

ModuleState module_state;

namespace {

constexpr const char* kInitTracebackName = "init dictation_text";

// Copies module_spec.<attribute> to module.<name>; a missing attribute is skipped, and so is None
// when `skip_none`.
int copy_module_spec_attribute(PyObject* module_spec, PyObject* module, const char* attribute,
                               const char* name, bool skip_none) {
    PyObject* value = nullptr;
    const int found = PyObject_GetOptionalAttrString(module_spec, attribute, &value);
    if (found <= 0) {
        return found;
    }
    Ref owned = Ref::steal(value);
    if (skip_none && value == Py_None) {
        return 0;
    }
    return PyModule_AddObjectRef(module, name, value);
}

PyObject* module_create(PyObject* module_spec, PyModuleDef*) {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) {
        return nullptr;
    }
    if (module_state.interpreter_id == -1) {
        module_state.interpreter_id = id;
    } else if (module_state.interpreter_id != id) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one "
                        "interpreter per process.");
        return nullptr;
    }
    if (module_state.module != nullptr) {
        return Py_NewRef(module_state.module);
    }
    Ref name = Ref::steal(PyObject_GetAttrString(module_spec, "name"));
    if (!name) {
        return nullptr;
    }
    Ref module = Ref::steal(PyModule_NewObject(name.get()));
    if (!module) {
        return nullptr;
    }
    PyObject* m = module.get();
    if (copy_module_spec_attribute(module_spec, m, "loader", "__loader__", false) < 0 ||
        copy_module_spec_attribute(module_spec, m, "origin", "__file__", false) < 0 ||
        copy_module_spec_attribute(module_spec, m, "parent", "__package__", false) < 0 ||
        copy_module_spec_attribute(module_spec, m, "submodule_search_locations", "__path__", true) <
            0) {
        return nullptr;
    }
    return module.release();
}

int warn_on_version_mismatch() {
    const int major = static_cast<int>((Py_Version >> 24) & 0xff);
    const int minor = static_cast<int>((Py_Version >> 16) & 0xff);
    if (major == PY_MAJOR_VERSION && minor == PY_MINOR_VERSION) {
        return 0;
    }
    char message[200];
    PyOS_snprintf(message, sizeof message,
                  "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                  PY_MAJOR_VERSION, PY_MINOR_VERSION, "dictation_text", "does not match", major,
                  minor);
    return PyErr_WarnEx(PyExc_RuntimeWarning, message, 1);
}

// Puts the module into sys.modules under its own name unless an entry is there.
int register_in_sys_modules(PyObject* module) {
    PyObject* modules = PyImport_GetModuleDict();
    const int present = PyDict_Contains(modules, constants.module_name);
    if (present != 0) {
        return present < 0 ? -1 : 0;
    }
    return PyDict_SetItem(modules, constants.module_name, module);
}

// Absolute import of `re`, straight from sys.modules when it is there. A None entry (an
// import that was blocked) is left to the import system, which reports it.
PyObject* import_re() {
    PyObject* found = nullptr;
    if (PyDict_GetItemRef(PyImport_GetModuleDict(), constants.re, &found) < 0) {
        return nullptr;
    }
    if (found != nullptr && found != Py_None) {
        return found;
    }
    Py_XDECREF(found);
    return PyImport_ImportModuleLevelObject(constants.re, nullptr, nullptr, nullptr, 0);
}

constexpr int kInitLine = 1;  // the line of the "init dictation_text" entry

// Steps that add the "init dictation_text" entry when they fail.
int fill_namespace(PyObject* module) {
    Ref re;
    if (register_in_sys_modules(module) < 0 || !(re = Ref::steal(import_re())) ||
        keep_imported_re(re.get()) < 0 || PyModule_AddObjectRef(module, "re", re.get()) < 0 ||
        PyModule_Add(module, "process_text", new_process_text_function()) < 0 ||
        PyModule_Add(module, "parse_text_to_actions", new_parse_text_to_actions_function()) < 0 ||
        PyModule_Add(module, "__test__", PyDict_New()) < 0) {
        add_traceback_entry(kInitTracebackName, kInitLine);
        return -1;
    }
    return 0;
}

int exec_steps(PyObject* module) {
    module_state.module = Py_NewRef(module);
    module_state.globals = PyModule_GetDict(module);
    if (module_state.globals == nullptr) {
        return -1;
    }
    set_traceback_globals(module_state.globals);
    if (PyModule_Add(module, "__builtins__", PyImport_ImportModule("builtins")) < 0) {
        return -1;
    }
    // Each layer's own objects, lower layers first.
    if (warn_on_version_mismatch() < 0 || init_common() < 0 || init_whisper() < 0) {
        return -1;
    }
    init_reuse();
    return fill_namespace(module);
}

int module_exec(PyObject* module) {
    if (module_state.module != nullptr) {
        if (module_state.module == module) {
            return 0;
        }
        PyErr_SetString(PyExc_RuntimeError,
                        "Module 'dictation_text' has already been imported. Re-initialisation is "
                        "not supported.");
        return -1;
    }
    if (exec_steps(module) < 0) {
        module_state.globals = nullptr;
        set_traceback_globals(nullptr);
        Py_CLEAR(module_state.module);
        return -1;
    }
    return 0;
}

auto module_slots = terminated<PyModuleDef_Slot>({
    {Py_mod_create, reinterpret_cast<void*>(module_create)},
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
});

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "dictation_text",
    nullptr,  // no docstring
    0,        // no per-module state
    nullptr,  // the functions are bound by the exec slot
    module_slots.data(),
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace dictation_text

PyMODINIT_FUNC PyInit_dictation_text(void) {
    return PyModuleDef_Init(&dictation_text::module_def);
}
