/*
 * Turns the arguments of one vectorcall into the slots and the truth flag of a BoundArguments, as
 * a Signature table directs. bind_arguments first tries bind_common_call, which either binds the
 * whole call or touches nothing. Otherwise bind_values goes the long way: positional arguments,
 * then keywords, then defaults and the truth value, after which bind_arguments checks the exact
 * types. The slots own their references and must be empty on entry, since a filled slot counts as
 * an argument already given.
 */
#include "module/binding.hpp"

#include "common/traceback.hpp"

namespace dictation_text {

namespace {

constexpr int kBindingLine = 1;  // the line of the function's entry for a binding error

Py_ssize_t count_of(const Signature& s) {
    return static_cast<Py_ssize_t>(s.parameters.size());
}

// Sets the TypeError for a wrong count and returns -1 for the caller to pass on. process_text("a")
// gives "process_text() takes at least 2 positional arguments (1 given)".
int raise_count(const Signature& s, bool at_least, Py_ssize_t given) {
    const Py_ssize_t expected = at_least ? s.required : count_of(s);
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 s.name, at_least ? "at least" : "at most", expected, expected == 1 ? "" : "s",
                 given);
    return -1;
}

// Index of the parameter named `keyword`, or -1.
Py_ssize_t parameter_index(const Signature& s, PyObject* keyword) {
    // Parameter names are interned, and so usually are keywords written out in a call, so
    // comparing pointers mostly settles it. The second loop compares the text, for an equal string
    // that is another object, such as a key built at run time and passed with **.
    for (Py_ssize_t p = 0; p < count_of(s); ++p) {
        if (*s.parameters[static_cast<size_t>(p)].name == keyword) {
            return p;
        }
    }
    for (Py_ssize_t p = 0; p < count_of(s); ++p) {
        if (PyUnicode_Compare(*s.parameters[static_cast<size_t>(p)].name, keyword) == 0) {
            return p;
        }
    }
    return -1;
}

int bind_keywords(const Signature& s, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  BoundArguments& bound) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", s.name);
            return -1;
        }
        const Py_ssize_t p = parameter_index(s, keyword);
        if (p < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", s.name,
                         keyword);
            return -1;
        }
        // Positional arguments are in their slots by now and defaults are not, so a filled slot
        // means a duplicate: process_text("a", d, text="b") finds slot 0 taken.
        if (bound.values[p]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                         s.name, keyword);
            return -1;
        }
        // A vectorcall places the keyword values straight after the positional ones, in the order
        // of kwnames.
        bound.values[p] = Ref::borrow(args[nargs + k]);
    }
    return 0;
}

const char* type_name(ArgumentType type) {
    switch (type) {
        case ArgumentType::Str:
            return "str";
        case ArgumentType::Dict:
            return "dict";
        case ArgumentType::List:
            return "list";
        case ArgumentType::Truth:
            break;
    }
    return "object";
}

// The exact checks refuse subclasses too. None passes for every type, so a function body must be
// ready to receive it.
bool has_type(PyObject* value, ArgumentType type) {
    if (value == Py_None) {
        return true;
    }
    switch (type) {
        case ArgumentType::Str:
            return PyUnicode_CheckExact(value);
        case ArgumentType::Dict:
            return PyDict_CheckExact(value);
        case ArgumentType::List:
            return PyList_CheckExact(value);
        case ArgumentType::Truth:
            break;
    }
    return true;
}

// Steps that end with a traceback entry for the function: counts, keywords, defaults,
// missing parameters and the truth value.
int bind_values(const Signature& s, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                BoundArguments& bound) {
    const bool keywords = kwnames != nullptr && PyTuple_GET_SIZE(kwnames) > 0;
    // With keywords present, a low positional count proves nothing yet; the check for gaps then
    // waits until the keywords are bound.
    if (!keywords && nargs < s.required) {
        return raise_count(s, true, nargs);
    }
    // Must come before the loop below, which would otherwise index past the slots.
    if (nargs > count_of(s)) {
        return raise_count(s, false, nargs);
    }
    for (Py_ssize_t p = 0; p < nargs; ++p) {
        bound.values[p] = Ref::borrow(args[p]);
    }
    if (keywords && bind_keywords(s, args, nargs, kwnames, bound) < 0) {
        return -1;
    }
    if (keywords) {
        for (Py_ssize_t p = nargs; p < s.required; ++p) {
            if (!bound.values[p]) {
                // p is the first gap, so the message counts only the parameters before it:
                // parse_text_to_actions("a", command_configs=c) stops at p = 1 and reports "at
                // least 3" and "1 given".
                return raise_count(s, true, p);
            }
        }
    }
    for (Py_ssize_t p = 0; p < count_of(s); ++p) {
        const Parameter& parameter = s.parameters[static_cast<size_t>(p)];
        // Defaults wait until the keywords are bound; filled in earlier, they would make
        // engine="whisper" look like a second value.
        if (parameter.default_value != nullptr && !bound.values[p]) {
            bound.values[p] = Ref::borrow(*parameter.default_value);
        }
        if (parameter.type == ArgumentType::Truth) {
            // The local takes over the reference, which leaves the slot empty and keeps the object
            // alive while its truth test may run Python code.
            Ref value = std::move(bound.values[p]);
            bound.values[p].reset();
            if (!value || value.get() == Py_True) {
                bound.truth = true;
            } else if (value.get() == Py_False || value.get() == Py_None) {
                bound.truth = false;
            } else {
                const int truth = PyObject_IsTrue(value.get());
                if (truth < 0) {
                    return -1;
                }
                bound.truth = truth != 0;
            }
        }
    }
    return 0;
}

// The common call, in a few steps: arguments by position only, each of its exact type (or
// None), a truth parameter given as True, False or None, or omitted. False for any other
// call, with nothing bound: the general steps bind (or refuse) it then.
bool bind_common_call(const Signature& s, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, BoundArguments& bound) {
    if ((kwnames != nullptr && PyTuple_GET_SIZE(kwnames) > 0) || nargs < s.required ||
        nargs > count_of(s)) {
        return false;
    }
    bool truth = true;
    // This pass only checks and the next one only binds, so that a refusal halfway leaves the
    // slots empty for bind_values.
    for (Py_ssize_t p = 0; p < count_of(s); ++p) {
        const Parameter& parameter = s.parameters[static_cast<size_t>(p)];
        if (parameter.type != ArgumentType::Truth) {
            if (p < nargs && !has_type(args[p], parameter.type)) {
                return false;
            }
        } else if (p < nargs) {
            if (args[p] == Py_False || args[p] == Py_None) {
                truth = false;
            } else if (args[p] != Py_True) {
                return false;
            }
        }
    }
    for (Py_ssize_t p = 0; p < count_of(s); ++p) {
        const Parameter& parameter = s.parameters[static_cast<size_t>(p)];
        if (parameter.type == ArgumentType::Truth) {
            continue;
        }
        if (p < nargs) {
            bound.values[p] = Ref::borrow(args[p]);
        } else if (parameter.default_value != nullptr) {
            bound.values[p] = Ref::borrow(*parameter.default_value);
        }
    }
    bound.truth = truth;
    return true;
}

}  // namespace

int bind_arguments(const Signature& s, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   BoundArguments& bound) {
    if (bind_common_call(s, args, nargs, kwnames, bound)) {
        return 0;
    }
    if (bind_values(s, args, nargs, kwnames, bound) < 0) {
        add_traceback_entry(s.traceback_name, kBindingLine);
        return -1;
    }
    // A wrong type makes bind_common_call decline, so it is reported here, after the counts and
    // keywords have passed. Truth slots are empty by now and are skipped.
    for (Py_ssize_t p = 0; p < count_of(s); ++p) {
        const Parameter& parameter = s.parameters[static_cast<size_t>(p)];
        PyObject* value = bound.values[p].get();
        if (value != nullptr && !has_type(value, parameter.type)) {
            PyErr_Format(PyExc_TypeError,
                         "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                         PyUnicode_AsUTF8(*parameter.name), type_name(parameter.type),
                         Py_TYPE(value)->tp_name);
            return -1;
        }
    }
    return 0;
}

}  // namespace dictation_text
