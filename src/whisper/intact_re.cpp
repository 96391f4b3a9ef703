#include "whisper/intact_re.hpp"

#include <array>

#include "common/constants.hpp"

namespace dictation_text {

namespace {

// The builtins that re.sub and re._compile look up on the clean-up's calls: its patterns
// found in re's caches, or compiled and cached again.
constexpr std::array<const char*, 8> kBuiltinNames = {
    "isinstance", "type", "len", "iter", "next", "KeyError", "StopIteration", "RuntimeError"};

// What re.sub runs, kept at initialisation (its positional defaults are not: the clean-up
// passes every positional argument) with a reference of its own to each object, for
// the life of the process.
struct Imported {
    PyObject* re;
    PyObject* sub;
    PyObject* sub_code;
    PyObject* sub_kwdefaults;
    PyObject* compile;         // re._compile
    PyObject* compile_code;
    // re's namespace and sub's keyword defaults, each with a copy made at initialisation.
    PyObject* names;
    PyObject* names_copy;
    PyObject* kwdefaults_copy;
    // The value of sub's keyword defaults, re._zero_sentinel, and its type re._ZeroSentinel,
    // and the metaclass of re.RegexFlag: re._compile calls their methods.
    PyObject* zero;
    PyObject* zero_type;
    PyObject* flag_metaclass;
    // The builtins of re's functions, and what kBuiltinNames named there.
    PyObject* builtins;
    std::array<PyObject*, kBuiltinNames.size()> builtin_names;
    std::array<PyObject*, kBuiltinNames.size()> builtin_values;
};

Imported imported{};

int dict_watcher = -1;
int type_watcher = -1;
// Whether a watched dict has changed since they were last found as they were.
bool dicts_changed = false;
// Whether re._ZeroSentinel (the type of sub's defaults) or the metaclass of re.RegexFlag has
// changed: a type watcher reports only the first of changes made with no look-up between
// them, so such a change is never looked past.
bool types_changed = false;

int on_dict_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    dicts_changed = true;
    return 0;
}

int on_type_change(PyTypeObject*) {
    types_changed = true;
    return 0;
}

// Whether `dict` holds the keys and values of `copy`, the same objects in the same order.
bool same_items(PyObject* dict, PyObject* copy) {
    if (PyDict_GET_SIZE(dict) != PyDict_GET_SIZE(copy)) {
        return false;
    }
    Py_ssize_t at = 0;
    Py_ssize_t at_copy = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    PyObject* copy_key = nullptr;
    PyObject* copy_value = nullptr;
    while (PyDict_Next(copy, &at_copy, &copy_key, &copy_value)) {
        if (!PyDict_Next(dict, &at, &key, &value) || key != copy_key || value != copy_value) {
            return false;
        }
    }
    return true;
}

// Whether each name of kBuiltinNames is among the builtins, its key the interned name and its
// value the one kept. Reads the dict without a look-up, so that no key's __eq__ runs.
bool builtins_as_imported() {
    size_t found = 0;
    Py_ssize_t at = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(imported.builtins, &at, &key, &value)) {
        for (size_t k = 0; k < kBuiltinNames.size(); ++k) {
            if (key == imported.builtin_names[k]) {
                if (value != imported.builtin_values[k]) {
                    return false;
                }
                ++found;
            }
        }
    }
    return found == kBuiltinNames.size();
}

bool dicts_as_imported() {
    return same_items(imported.names, imported.names_copy) &&
           same_items(imported.sub_kwdefaults, imported.kwdefaults_copy) &&
           builtins_as_imported();
}

void forget_imported() {
    Py_CLEAR(imported.re);
    Py_CLEAR(imported.sub);
    Py_CLEAR(imported.sub_code);
    Py_CLEAR(imported.sub_kwdefaults);
    Py_CLEAR(imported.compile);
    Py_CLEAR(imported.compile_code);
    Py_CLEAR(imported.names);
    Py_CLEAR(imported.names_copy);
    Py_CLEAR(imported.kwdefaults_copy);
    Py_CLEAR(imported.zero);
    Py_CLEAR(imported.zero_type);
    Py_CLEAR(imported.flag_metaclass);
    Py_CLEAR(imported.builtins);
    for (size_t k = 0; k < kBuiltinNames.size(); ++k) {
        Py_CLEAR(imported.builtin_names[k]);
        Py_CLEAR(imported.builtin_values[k]);
    }
}

// A function of re's own namespace `names`, or null (with an exception set only on failure).
PyObject* function_of(PyObject* names, const char* name) {
    PyObject* found = nullptr;
    if (PyDict_GetItemStringRef(names, name, &found) <= 0) {
        return nullptr;
    }
    if (!PyFunction_Check(found) || PyFunction_GET_GLOBALS(found) != names) {
        Py_CLEAR(found);
    }
    return found;
}

// The type named `name` in re's namespace `names`, or null (with an exception set only on
// failure).
PyObject* type_of(PyObject* names, const char* name) {
    PyObject* found = nullptr;
    if (PyDict_GetItemStringRef(names, name, &found) <= 0) {
        return nullptr;
    }
    if (!PyType_Check(found)) {
        Py_CLEAR(found);
    }
    return found;
}

// Keeps `re` and what its sub runs; 0 with nothing kept when it is not as this file knows
// the standard library's re.
int keep(PyObject* re) {
    if (!PyModule_CheckExact(re)) {
        return 0;
    }
    PyObject* names = PyModule_GetDict(re);  // borrowed
    imported.sub = function_of(names, "sub");
    imported.compile = imported.sub ? function_of(names, "_compile") : nullptr;
    imported.zero_type = imported.compile ? type_of(names, "_ZeroSentinel") : nullptr;
    PyObject* flag = imported.zero_type ? type_of(names, "RegexFlag") : nullptr;
    if (flag == nullptr) {
        return PyErr_Occurred() ? -1 : 0;
    }
    imported.flag_metaclass = Py_NewRef(Py_TYPE(flag));
    Py_DECREF(flag);
    PyObject* sub = imported.sub;
    PyObject* kwdefaults = PyFunction_GET_KW_DEFAULTS(sub);
    if (kwdefaults == nullptr || PyDict_GetItemStringRef(kwdefaults, "flags", &imported.zero) <= 0 ||
        Py_TYPE(imported.zero) != reinterpret_cast<PyTypeObject*>(imported.zero_type)) {
        return PyErr_Occurred() ? -1 : 0;
    }
    imported.sub_code = Py_NewRef(PyFunction_GET_CODE(sub));
    imported.sub_kwdefaults = Py_NewRef(kwdefaults);
    imported.compile_code = Py_NewRef(PyFunction_GET_CODE(imported.compile));
    imported.names = Py_NewRef(names);
    imported.builtins = Py_NewRef(reinterpret_cast<PyFunctionObject*>(sub)->func_builtins);
    imported.names_copy = PyDict_Copy(names);
    if (imported.names_copy == nullptr) {
        return -1;
    }
    imported.kwdefaults_copy = PyDict_Copy(imported.sub_kwdefaults);
    if (imported.kwdefaults_copy == nullptr) {
        return -1;
    }
    for (size_t k = 0; k < kBuiltinNames.size(); ++k) {
        imported.builtin_names[k] = PyUnicode_InternFromString(kBuiltinNames[k]);
        if (imported.builtin_names[k] == nullptr ||
            PyDict_GetItemRef(imported.builtins, imported.builtin_names[k],
                              &imported.builtin_values[k]) < 0) {
            return -1;
        }
        if (imported.builtin_values[k] == nullptr) {
            return 0;
        }
    }
    if (dict_watcher < 0) {
        dict_watcher = PyDict_AddWatcher(on_dict_change);
    }
    if (type_watcher < 0) {
        type_watcher = PyType_AddWatcher(on_type_change);
    }
    if (dict_watcher < 0 || type_watcher < 0 || PyDict_Watch(dict_watcher, names) < 0 ||
        PyDict_Watch(dict_watcher, imported.sub_kwdefaults) < 0 ||
        PyDict_Watch(dict_watcher, imported.builtins) < 0 ||
        PyType_Watch(type_watcher, imported.zero_type) < 0 ||
        PyType_Watch(type_watcher, imported.flag_metaclass) < 0) {
        // No watcher left for the module: re.sub is never taken for intact.
        PyErr_Clear();
        return 0;
    }
    // A type reports a change only while it has a version tag, which a change takes away.
    if (PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(imported.zero_type)) == 0 ||
        PyUnstable_Type_AssignVersionTag(reinterpret_cast<PyTypeObject*>(imported.flag_metaclass)) == 0) {
        return 0;
    }
    dicts_changed = false;
    types_changed = false;
    imported.re = Py_NewRef(re);
    return 0;
}

}  // namespace

int keep_imported_re(PyObject* re) {
    forget_imported();
    return keep(re);
}

PyObject* sub_of(PyObject* re) {
    if (re == imported.re && PyModule_CheckExact(re) && !dicts_changed) {
        return Py_NewRef(imported.sub);
    }
    return PyObject_GetAttr(re, constants.sub);
}

bool re_sub_is_intact(PyObject* re, PyObject* sub) {
    if (re != imported.re || sub != imported.sub || types_changed ||
        Py_TYPE(imported.zero) != reinterpret_cast<PyTypeObject*>(imported.zero_type) ||
        PyFunction_GET_CODE(sub) != imported.sub_code ||
        PyFunction_GET_KW_DEFAULTS(sub) != imported.sub_kwdefaults ||
        PyFunction_GET_CODE(imported.compile) != imported.compile_code) {
        return false;
    }
    if (dicts_changed) {
        if (!dicts_as_imported()) {
            return false;
        }
        dicts_changed = false;
    }
    return true;
}

}  // namespace dictation_text
