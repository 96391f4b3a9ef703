// Visiting the items of a dict the way iterating dict.items() does, with strong references
// and the same errors when the dict changes while it is visited.
#pragma once

#include <Python.h>

#include "common/ref.hpp"

namespace dictation_text {

class DictItems {
public:
    explicit DictItems(PyObject* dict) : dict_(dict), size_(PyDict_GET_SIZE(dict)) {}

    // 1 with the next item in key and value, 0 after the last, -1 with RuntimeError when
    // the dict has changed since the visit began.
    int next(Ref& key, Ref& value) {
        if (PyDict_GET_SIZE(dict_) != size_) {
            PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
            return -1;
        }
        PyObject* k = nullptr;
        PyObject* v = nullptr;
        if (!PyDict_Next(dict_, &pos_, &k, &v)) {
            return 0;
        }
        if (seen_ == size_) {
            PyErr_SetString(PyExc_RuntimeError, "dictionary keys changed during iteration");
            return -1;
        }
        ++seen_;
        key = Ref::borrow(k);
        value = Ref::borrow(v);
        return 1;
    }

private:
    PyObject* dict_;
    Py_ssize_t size_;
    Py_ssize_t pos_ = 0;
    Py_ssize_t seen_ = 0;
};

// Calls f(key, value) for each item of `dict` in its iteration order, holding strong
// references to both across the call, until f returns a negative number. 0 when every item
// was visited; else -1 with an exception set (f's own, or the RuntimeError of a dict that
// changed while it was visited).
template <class F>
int for_each_item(PyObject* dict, F&& f) {
    DictItems items(dict);
    Ref key;
    Ref value;
    for (;;) {
        const int more = items.next(key, value);
        if (more <= 0) {
            return more;
        }
        if (f(key.get(), value.get()) < 0) {
            return -1;
        }
    }
}

}  // namespace dictation_text
