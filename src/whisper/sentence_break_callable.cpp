/*
 * Makes the callable that re.sub runs on each sentence break: a C object that answers a match as
 * the lambda quoted below would, with a function's name, repr, argument errors and traceback
 * entries. The type has to be made by init_sentence_break_callable_type before
 * new_sentence_break_callable allocates from it. A call enters at callable_vectorcall, which binds
 * the one argument and hands the match to replace_break; a failure in either adds a traceback
 * entry before null goes back.
 */
#include "whisper/sentence_break_callable.hpp"

#include <cstddef>

#include "common/constants.hpp"
#include "common/ref.hpp"
#include "common/terminated.hpp"
#include "common/traceback.hpp"

namespace dictation_text {

namespace {

constexpr const char* kTracebackName = "dictation_text._clean_whisper_text.lambda1";
constexpr int kLambdaLine = 1;  // the lambda's one line
constexpr const char* kQualname = "_clean_whisper_text.<locals>.<lambda>";

// Each instance carries its own call pointer, which CPython finds through __vectorcalloffset__. It
// owns no other object, so deallocation gives back only the memory and the type.
struct SentenceBreakCallable {
    PyObject_HEAD vectorcallfunc vectorcall;
};

// Null until initialisation succeeds; the reference is then kept for the life of the process.
PyTypeObject* callable_type = nullptr;

// lambda m: " " + (w.lower() if (w := m.group(1)).istitle() else w)
PyObject* replace_break(PyObject* match) {
    Ref word = Ref::steal(PyObject_CallMethodOneArg(match, constants.group, constants.group_one));
    if (!word) {
        add_traceback_entry(kTracebackName, kLambdaLine);
        return nullptr;
    }
    Ref is_title = Ref::steal(PyObject_CallMethodNoArgs(word.get(), constants.istitle));
    // -1 covers both a failed istitle call and a failed truth test, so one check below serves for
    // both.
    const int title = is_title ? PyObject_IsTrue(is_title.get()) : -1;
    if (title < 0) {
        add_traceback_entry(kTracebackName, kLambdaLine);
        return nullptr;
    }
    // "Then" is in title case and gives " then", "I" gives " i", while "NASA" is not and gives "
    // NASA".
    if (title) {
        word = Ref::steal(PyObject_CallMethodNoArgs(word.get(), constants.lower));
        if (!word) {
            add_traceback_entry(kTracebackName, kLambdaLine);
            return nullptr;
        }
    }
    // Python's own +, so a word that is not a str meets the same operator rules as in the lambda.
    PyObject* replacement = PyNumber_Add(constants.blank, word.get());
    if (replacement == nullptr) {
        add_traceback_entry(kTracebackName, kLambdaLine);
    }
    return replacement;
}

// The arguments bound as Python binds those of the function `lambda m: ...` made in
// _clean_whisper_text, with its messages: the keywords first, then the count of positional
// arguments, then a missing `m`. The match, or null with the TypeError set.
PyObject* bind_match(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Borrowed from the caller's array, as is the match returned.
    PyObject* match = nargs >= 1 ? args[0] : nullptr;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* name = PyTuple_GET_ITEM(kwnames, k);
        if (!PyUnicode_Check(name)) {
            PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", kQualname);
            return nullptr;
        }
        if (PyUnicode_CompareWithASCIIString(name, "m") != 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                         kQualname, name);
            return nullptr;
        }
        // Reached when `m` came by position too, as in f(a, m=b).
        if (match != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument 'm'",
                         kQualname);
            return nullptr;
        }
        // Keyword values follow the positional ones in args: with nargs 0 and k 0 the match is
        // args[0].
        match = args[nargs + k];
    }
    // Checked after the keywords, so f(a, b, m=c) reports multiple values for 'm', not the count.
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes 1 positional argument but %zd were given",
                     kQualname, nargs);
        return nullptr;
    }
    if (match == nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() missing 1 required positional argument: 'm'",
                     kQualname);
    }
    return match;
}

PyObject* callable_vectorcall(PyObject*, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    // nargsf may carry a flag bit beside the count; PyVectorcall_NARGS masks it off.
    PyObject* match = bind_match(args, PyVectorcall_NARGS(nargsf), kwnames);
    if (match == nullptr) {
        add_traceback_entry(kTracebackName, kLambdaLine);
        return nullptr;
    }
    return replace_break(match);
}

PyObject* callable_name(PyObject*, void*) {
    return PyUnicode_FromString("<lambda>");
}

PyObject* callable_qualname(PyObject*, void*) {
    return PyUnicode_FromString(kQualname);
}

PyObject* callable_module(PyObject*, void*) {
    return Py_NewRef(constants.module_name);
}

void callable_dealloc(PyObject* self) {
    // Read before the free, since self cannot be touched afterwards. An instance of a heap type
    // holds a reference to its type, dropped last.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* callable_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %s at %p>", kQualname, self);
}

auto callable_getset = terminated<PyGetSetDef>({
    {"__name__", callable_name, nullptr, nullptr, nullptr},
    {"__qualname__", callable_qualname, nullptr, nullptr, nullptr},
    {"__module__", callable_module, nullptr, nullptr, nullptr},
});

// PyType_FromSpec takes the type's vectorcall offset from the member of this name.
auto callable_members = terminated<PyMemberDef>({
    {"__vectorcalloffset__", Py_T_PYSSIZET,
     static_cast<Py_ssize_t>(offsetof(SentenceBreakCallable, vectorcall)), Py_READONLY, nullptr},
});

auto callable_slots = terminated<PyType_Slot>({
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_getset, callable_getset.data()},
    {Py_tp_members, callable_members.data()},
    {Py_tp_repr, reinterpret_cast<void*>(callable_repr)},
    {Py_tp_dealloc, reinterpret_cast<void*>(callable_dealloc)},
});

// Instantiation from Python is disallowed, so instances come from new_sentence_break_callable,
// which sets the call pointer.
PyType_Spec callable_spec = {
    "dictation_text.function",
    static_cast<int>(sizeof(SentenceBreakCallable)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_DISALLOW_INSTANTIATION |
        Py_TPFLAGS_IMMUTABLETYPE,
    callable_slots.data(),
};

}  // namespace

int init_sentence_break_callable_type() {
    // A repeated initialisation keeps the type already made.
    if (callable_type == nullptr) {
        callable_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&callable_spec));
        // CPython 3.13.0 can fail here for want of memory without saying so.
        if (callable_type == nullptr && !PyErr_Occurred()) {
            PyErr_NoMemory();
        }
    }
    return callable_type ? 0 : -1;
}

PyObject* new_sentence_break_callable() {
    auto* self = PyObject_New(SentenceBreakCallable, callable_type);
    if (self == nullptr) {
        return nullptr;
    }
    // PyObject_New leaves this field unset, so it is filled before the object is handed out.
    self->vectorcall = callable_vectorcall;
    return reinterpret_cast<PyObject*>(self);
}

}  // namespace dictation_text
