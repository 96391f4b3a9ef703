// A str's code points in place: read as the matching engine reads them, and copied into a
// new str.
#pragma once

#include <Python.h>

#include <cstring>
#include <type_traits>

#include "scan/code_points.hpp"

namespace dictation_text {

inline scan::Units units_of(PyObject* s) {
    return scan::Units{PyUnicode_DATA(s), PyUnicode_GET_LENGTH(s), PyUnicode_KIND(s)};
}

// Copies from[start:start + count] into the new str `to` at `at`. `to` must be of a kind that
// holds every copied code point; narrower or wider units are converted.
inline void copy_str_range(PyObject* to, Py_ssize_t at, PyObject* from, Py_ssize_t start,
                           Py_ssize_t count) {
    const int kind = PyUnicode_KIND(from);
    if (kind == PyUnicode_KIND(to)) {
        std::memcpy(static_cast<char*>(PyUnicode_DATA(to)) + at * kind,
                    static_cast<const char*>(PyUnicode_DATA(from)) + start * kind,
                    static_cast<size_t>(count) * static_cast<size_t>(kind));
        return;
    }
    auto copy_units = [count](auto* dst, const auto* src) {
        using Unit = std::remove_reference_t<decltype(*dst)>;
        for (Py_ssize_t i = 0; i < count; ++i) {
            dst[i] = static_cast<Unit>(src[i]);
        }
    };
    scan::visit(units_of(from), [&](const auto& src) {
        switch (PyUnicode_KIND(to)) {
            case PyUnicode_1BYTE_KIND:
                copy_units(PyUnicode_1BYTE_DATA(to) + at, src.data + start);
                break;
            case PyUnicode_2BYTE_KIND:
                copy_units(PyUnicode_2BYTE_DATA(to) + at, src.data + start);
                break;
            default:
                copy_units(PyUnicode_4BYTE_DATA(to) + at, src.data + start);
                break;
        }
    });
}

}  // namespace dictation_text
