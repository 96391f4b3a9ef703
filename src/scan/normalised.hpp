// The normalised form of a phrase: s.lower().strip(), as a sequence of code points.
#pragma once

#include <Python.h>

#include <vector>

namespace dictation_text {

using CodePointBuffer = std::vector<Py_UCS4>;

// The one code point whose full lower case in CPython 3.13's Unicode database is longer than
// one code point: U+0130, capital I with dot above, lowers to "i" and U+0307.
constexpr Py_UCS4 kCapitalIWithDotAbove = 0x130;
constexpr Py_UCS4 kCombiningDotAbove = 0x307;
// Capital sigma lowers by its neighbours (final sigma), so only str.lower lowers it.
constexpr Py_UCS4 kCapitalSigma = 0x3A3;

// Number of code points that str.lower makes of `c`.
inline Py_ssize_t lowered_length(Py_UCS4 c) {
    return c == kCapitalIWithDotAbove ? 2 : 1;
}

// The normalised form of an ASCII str: its code points [data, data + length) lower-cased.
struct AsciiForm {
    const Py_UCS1* data;
    size_t length;
};

// For an exact str that is ASCII, its normalised form without a copy; length 0 when empty.
// False for any other str.
bool ascii_form(PyObject* s, AsciiForm& form);

// Fills the table of simple lower cases of the first code points; once, at module
// initialisation, before any phrase is normalised.
void init_lower_case_table();

// Replaces `out` by the normalised form of the exact str `s`. ASCII is folded in place;
// other text goes through str.lower, which for an exact str runs no Python code.
// Returns -1 with an exception set on failure.
int normalise_str(PyObject* s, CodePointBuffer& out);

// Replaces `out` by the code points of the exact str `s` with the whitespace at both ends
// removed, as str.strip() does.
void assign_stripped(PyObject* s, CodePointBuffer& out);

// Replaces `out` by all code points of the exact str `s`.
void assign_code_points(PyObject* s, CodePointBuffer& out);

}  // namespace dictation_text
