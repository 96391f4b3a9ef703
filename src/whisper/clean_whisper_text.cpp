#include "whisper/clean_whisper_text.hpp"

#include "common/constants.hpp"
#include "common/errors.hpp"
#include "common/ref.hpp"
#include "common/traceback.hpp"
#include "scan/char_database.hpp"
#include "whisper/intact_re.hpp"
#include "whisper/native_clean_up.hpp"
#include "whisper/sentence_break_callable.hpp"
#include "strings/str_units.hpp"

namespace dictation_text {

namespace {

constexpr const char* kTracebackName = "dictation_text._clean_whisper_text";
// The lines of its traceback entries: the strip, then the three substitutions.
enum Line : int { kStripLine = 2, kLeadingRunLine = 3, kTrailingRunLine = 4, kSentenceBreakLine = 5 };
static_assert(lines_ascend({kStripLine, kLeadingRunLine, kTrailingRunLine, kSentenceBreakLine}));

// text.strip(), for an exact str.
PyObject* stripped(PyObject* text) {
    return scan::visit(units_of(text), [&](const auto& chars) {
        const auto [begin, end] = scan::strip_bounds(chars);
        return PyUnicode_Substring(text, begin, end);
    });
}

// The global `re` of the module namespace `globals`, looked up as Python looks up a global
// name.
Ref global_re(PyObject* globals) {
    PyObject* found = nullptr;
    if (PyDict_GetItemRef(globals, constants.re, &found) != 0) {
        return Ref::steal(found);  // found, or null with the lookup's error
    }
    if (PyErr_Occurred()) {
        return Ref{};
    }
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins != nullptr && PyDict_GetItemRef(builtins, constants.re, &found) != 0) {
        return Ref::steal(found);
    }
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_NameError, "name '%U' is not defined", constants.re);
    }
    return Ref{};
}

// re.sub, with the global `re` fetched afresh, as `re.sub` is evaluated in Python: the
// module and the function, or null with the error of the look-up.
struct Fetched {
    Ref re;
    Ref sub;
};

Fetched fetch_sub(PyObject* globals) {
    Fetched fetched{global_re(globals), Ref{}};
    if (fetched.re) {
        fetched.sub = Ref::steal(sub_of(fetched.re.get()));
    }
    return fetched;
}

// sub(pattern, replacement, text). The result is always an exact str.
Ref call_sub(PyObject* sub, PyObject* pattern, PyObject* replacement, PyObject* text) {
    PyObject* args[] = {pattern, replacement, text};
    Ref result = Ref::steal(PyObject_Vectorcall(sub, args, 3, nullptr));
    if (!result || PyUnicode_CheckExact(result.get())) {
        return result;
    }
    if (PyUnicode_Check(result.get())) {
        return Ref::steal(PyUnicode_FromObject(result.get()));
    }
    raise_expected("str", result.get());
    return Ref{};
}

// re.sub(pattern, replacement, text), with `re` and its `sub` fetched afresh.
Ref re_sub(PyObject* globals, PyObject* pattern, PyObject* replacement, PyObject* text) {
    Fetched fetched = fetch_sub(globals);
    if (!fetched.sub) {
        return Ref{};
    }
    return call_sub(fetched.sub.get(), pattern, replacement, text);
}

// The strip and the three substitutions through re.sub, the first with `sub` as fetched.
PyObject* clean_up_through_re_sub(PyObject* text, PyObject* sub, PyObject* globals) {
    Ref current = Ref::steal(stripped(text));
    if (!current) {
        add_traceback_entry(kTracebackName, kStripLine);
        return nullptr;
    }
    current = call_sub(sub, constants.leading_run_pattern, constants.empty, current.get());
    if (!current) {
        add_traceback_entry(kTracebackName, kLeadingRunLine);
        return nullptr;
    }
    current = re_sub(globals, constants.trailing_run_pattern, constants.empty, current.get());
    if (!current) {
        add_traceback_entry(kTracebackName, kTrailingRunLine);
        return nullptr;
    }
    Ref replacement = Ref::steal(new_sentence_break_callable());
    if (replacement) {
        current = re_sub(globals, constants.sentence_break_pattern, replacement.get(), current.get());
    } else {
        current.reset();
    }
    if (!current) {
        add_traceback_entry(kTracebackName, kSentenceBreakLine);
        return nullptr;
    }
    return current.release();
}

}  // namespace

PyObject* clean_whisper_text(PyObject* text, PyObject* globals) {
    if (text == Py_None || PyUnicode_GET_LENGTH(text) == 0) {
        return Py_NewRef(text);
    }
    // re.sub as the leading-run step fetches it. While it is the function imported with `re`
    // and nothing that it runs has changed, the module does the strip and the three
    // substitutions itself, in one pass: re.sub's results without its cost, which on a long
    // run of break punctuation or whitespace grows with the square of the run.
    Fetched fetched = fetch_sub(globals);
    if (!fetched.sub) {
        add_traceback_entry(kTracebackName, kLeadingRunLine);
        return nullptr;
    }
    if (!re_sub_is_intact(fetched.re.get(), fetched.sub.get())) {
        return clean_up_through_re_sub(text, fetched.sub.get(), globals);
    }
    PyObject* result = native_clean_up(text);
    if (result == nullptr) {
        add_traceback_entry(kTracebackName, kSentenceBreakLine);
    }
    return result;
}

}  // namespace dictation_text
