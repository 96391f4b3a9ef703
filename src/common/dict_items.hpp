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

}  // namespace dictation_text
