/*
 * Trims a str, then passes it through three `re.sub` calls in a fixed order: the leading run, the
 * trailing run, then the sentence breaks, whose replacement is a callable made for that call. Each
 * step works on the str the step before it returned, and the first failure ends the chain with a
 * traceback entry. `re` is looked up again for each substitution, so a rebinding of the global by
 * Python code takes effect at the next one.
 */
#include "text/clean_whisper_text.hpp"

#include "common/constants.hpp"
#include "common/errors.hpp"
#include "common/ref.hpp"
#include "module/state.hpp"
#include "module/traceback.hpp"
#include "scan/code_points.hpp"
#include "text/sentence_break_callable.hpp"

namespace dictation_text {

namespace {

constexpr const char* kTracebackName = "dictation_text._clean_whisper_text";

// text.strip(), for an exact str.
PyObject* stripped(PyObject* text) {
    return visit_code_points(text, [&](const auto& chars) {
        // The end is exclusive: "  hi " gives 2 and 4, and the substring "hi".
        const auto [begin, end] = strip_bounds(chars);
        return PyUnicode_Substring(text, begin, end);
    });
}

// The global `re` of the module, looked up as Python looks up a global name.
Ref global_re() {
    PyObject* found = nullptr;
    if (module_state.globals != nullptr &&
        PyDict_GetItemRef(module_state.globals, constants.re, &found) != 0) {
        return Ref::steal(found);  // found, or null with the lookup's error
    }
    if (PyErr_Occurred()) {
        return Ref{};
    }
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins != nullptr && PyDict_GetItemRef(builtins, constants.re, &found) != 0) {
        return Ref::steal(found);
    }
    // An error from fetching the builtins is kept; NameError is for a name found in neither dict.
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_NameError, "name '%U' is not defined", constants.re);
    }
    return Ref{};
}

// re.sub(pattern, replacement, text), with `re` and its `sub` fetched afresh. The result is
// always an exact str.
Ref re_sub(PyObject* pattern, PyObject* replacement, PyObject* text) {
    Ref re = global_re();
    if (!re) {
        return re;
    }
    Ref sub = Ref::steal(PyObject_GetAttr(re.get(), constants.sub));
    if (!sub) {
        return sub;
    }
    PyObject* args[] = {pattern, replacement, text};
    Ref result = Ref::steal(PyObject_Vectorcall(sub.get(), args, 3, nullptr));
    if (!result || PyUnicode_CheckExact(result.get())) {
        return result;
    }
    // `re` can be rebound, so its `sub` may return anything: a str subclass is copied to an exact
    // str, which the next step relies on.
    if (PyUnicode_Check(result.get())) {
        return Ref::steal(PyUnicode_FromObject(result.get()));
    }
    raise_expected("str", result.get());
    return Ref{};
}

}  // namespace

PyObject* clean_whisper_text(PyObject* text) {
    // None is tested first because PyUnicode_GET_LENGTH may only be given a str. Neither case
    // looks up `re`.
    if (text == Py_None || PyUnicode_GET_LENGTH(text) == 0) {
        return Py_NewRef(text);
    }
    Ref current = Ref::steal(stripped(text));
    if (!current) {
        add_traceback_entry(kTracebackName, 2);
        return nullptr;
    }
    current = re_sub(constants.leading_run_pattern, constants.empty, current.get());
    if (!current) {
        add_traceback_entry(kTracebackName, 3);
        return nullptr;
    }
    current = re_sub(constants.trailing_run_pattern, constants.empty, current.get());
    if (!current) {
        add_traceback_entry(kTracebackName, 4);
        return nullptr;
    }
    Ref replacement = Ref::steal(new_sentence_break_callable());
    if (replacement) {
        current = re_sub(constants.sentence_break_pattern, replacement.get(), current.get());
    } else {
        // Emptied so that a failure to make the callable shares the traceback entry of a failed
        // substitution.
        current.reset();
    }
    if (!current) {
        add_traceback_entry(kTracebackName, 5);
        return nullptr;
    }
    return current.release();
}

}  // namespace dictation_text
