// A str's code points in place: read as the matching engine reads them, and written into
// a new str.
#pragma once

#include <Python.h>

#include <cstring>

#include "scan/code_points.hpp"

namespace dictation_text {

inline scan::Units units_of(PyObject* s) {
    // PyUnicode_KIND is an unsigned bit-field: narrowed explicitly (MSVC refuses it in braces).
    return scan::Units{PyUnicode_DATA(s), PyUnicode_GET_LENGTH(s),
                       static_cast<int>(PyUnicode_KIND(s))};
}

// Writes the code points from[0, count) at `to`, in units that hold each of them; returns
// the end of what was written.
template <class Out, class In>
Out* put_units(Out* to, const In* from, Py_ssize_t count) {
    if constexpr (sizeof(Out) == sizeof(In)) {
        if (count >= 16) {
            std::memcpy(to, from, static_cast<size_t>(count) * sizeof(In));
            return to + count;
        }
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        to[i] = static_cast<Out>(from[i]);
    }
    return to + count;
}

}  // namespace dictation_text
