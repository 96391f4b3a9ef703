// The lower-cased copy of a text that phrases are compared against, with the map from
// positions of the text to positions of the copy.
#pragma once

#include <Python.h>

#include <vector>

#include "common/ref.hpp"

namespace dictation_text {

class LoweredText {
public:
    // Makes the copy of the exact str `text`. Returns -1 with an exception set on failure.
    int init(PyObject* text);

    // ASCII text is its own copy, folded while it is read; no copy is made.
    bool folds_ascii() const { return !copy_; }
    PyObject* copy() const { return copy_.get(); }

    // Where lower-casing changed the number of code points (U+0130 lowers to two), the copy
    // of text[k] starts at offsets()[k] and offsets() has one more item for the end.
    // Empty when every code point lowers to one, so that positions coincide.
    const std::vector<Py_ssize_t>& offsets() const { return offsets_; }

private:
    int build_offsets(PyObject* text);

    Ref copy_;
    std::vector<Py_ssize_t> offsets_;
};

}  // namespace dictation_text
