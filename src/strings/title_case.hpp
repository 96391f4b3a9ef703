// str.istitle, read from a text's code points in place.
#pragma once

#include <Python.h>

#include "scan/code_points.hpp"

namespace dictation_text {

// What str.istitle asks of a code point: upper or title case, lower case, or neither.
enum class LetterCase : unsigned char { Uncased, UpperOrTitle, Lower };

constexpr LetterCase ascii_letter_case(scan::CodePoint c) {
    return c - 'A' < 26u ? LetterCase::UpperOrTitle : c - 'a' < 26u ? LetterCase::Lower : LetterCase::Uncased;
}

inline LetterCase letter_case(scan::CodePoint c) {
    if (c < 128) {
        return ascii_letter_case(c);
    }
    const auto ch = static_cast<Py_UCS4>(c);
    if (Py_UNICODE_ISUPPER(ch) || Py_UNICODE_ISTITLE(ch)) {
        return LetterCase::UpperOrTitle;
    }
    return Py_UNICODE_ISLOWER(ch) ? LetterCase::Lower : LetterCase::Uncased;
}

// str.istitle of a text read one code point at a time: it holds a cased letter, each upper or
// title case letter follows an uncased code point (or starts the text), and each lower case
// letter follows a cased one. An automaton of four states, one table look-up a code point.
class TitleCase {
public:
    void add(LetterCase c) { state_ = kNext[state_][static_cast<int>(c)]; }
    bool holds() const { return state_ >= kAfterUncased; }

private:
    // A letter out of place; nothing cased yet; a cased letter, then an uncased code point; a
    // cased letter last. The last two hold.
    enum State : unsigned char { kNotTitle, kUncased, kAfterUncased, kAfterCased };
    static_assert(static_cast<int>(LetterCase::Uncased) == 0 &&
                  static_cast<int>(LetterCase::UpperOrTitle) == 1 &&
                  static_cast<int>(LetterCase::Lower) == 2);
    // kNext[state][letter case]: uncased, upper or title case, lower case.
    static constexpr State kNext[4][3] = {
        {kNotTitle, kNotTitle, kNotTitle},
        {kUncased, kAfterCased, kNotTitle},
        {kAfterUncased, kAfterCased, kNotTitle},
        {kAfterUncased, kNotTitle, kAfterCased},
    };
    State state_ = kUncased;
};

}  // namespace dictation_text
