// str.istitle, read from a text's code points in place.
#pragma once

#include <Python.h>

#include "scan/code_points.hpp"

namespace dictation_text {

// What str.istitle asks of a code point: upper or title case, lower case, or neither.
enum class LetterCase { Uncased, UpperOrTitle, Lower };

inline LetterCase letter_case(scan::CodePoint c) {
    if (c < 128) {
        return c - 'A' < 26u   ? LetterCase::UpperOrTitle
               : c - 'a' < 26u ? LetterCase::Lower
                               : LetterCase::Uncased;
    }
    const auto ch = static_cast<Py_UCS4>(c);
    if (Py_UNICODE_ISUPPER(ch) || Py_UNICODE_ISTITLE(ch)) {
        return LetterCase::UpperOrTitle;
    }
    return Py_UNICODE_ISLOWER(ch) ? LetterCase::Lower : LetterCase::Uncased;
}

// Whether chars[begin, end) is in title case as str.istitle tells it: it holds a cased letter,
// each upper or title case letter follows an uncased code point (or starts the text), and
// each lower case letter follows a cased one.
template <class Chars>
bool is_title(const Chars& chars, scan::Position begin, scan::Position end) {
    bool cased = false;
    bool previous_cased = false;
    for (scan::Position k = begin; k < end; ++k) {
        const LetterCase c = letter_case(chars[k]);
        if (c == LetterCase::Uncased) {
            previous_cased = false;
            continue;
        }
        if (previous_cased == (c == LetterCase::UpperOrTitle)) {
            return false;
        }
        previous_cased = true;
        cased = true;
    }
    return cased;
}

}  // namespace dictation_text
