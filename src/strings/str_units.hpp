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
        const auto bytes = static_cast<size_t>(count) * sizeof(In);
        auto* out = reinterpret_cast<unsigned char*>(to);
        const auto* in = reinterpret_cast<const unsigned char*>(from);
        // The short runs between matches in two copies of a fixed size that may overlap,
        // both inside the run.
        if (bytes >= 16) {
            std::memcpy(out, in, bytes);
        } else if (bytes >= 8) {
            std::memcpy(out, in, 8);
            std::memcpy(out + bytes - 8, in + bytes - 8, 8);
        } else if (bytes >= 4) {
            std::memcpy(out, in, 4);
            std::memcpy(out + bytes - 4, in + bytes - 4, 4);
        } else {
            for (size_t k = 0; k < bytes; ++k) {
                out[k] = in[k];
            }
        }
        return to + count;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        to[i] = static_cast<Out>(from[i]);
    }
    return to + count;
}

}  // namespace dictation_text
