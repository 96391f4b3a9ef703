// str.lower, natively where that is exact: the facts of the interpreter's Unicode database
// that lowering a key or a text relies on.
#pragma once

#include <Python.h>

#include "scan/code_points.hpp"

namespace dictation_text {

// The one code point whose full lower case in CPython 3.13's Unicode database is longer than
// one code point: U+0130, capital I with dot above, lowers to "i" and U+0307.
constexpr scan::CodePoint kCapitalIWithDotAbove = 0x130;
constexpr scan::CodePoint kCombiningDotAbove = 0x307;
// Capital sigma lowers by its neighbours (final sigma), so only str.lower lowers it.
constexpr scan::CodePoint kCapitalSigma = 0x3A3;

// Number of code points that str.lower makes of `c`.
inline scan::Position lowered_length(scan::CodePoint c) {
    return c == kCapitalIWithDotAbove ? 2 : 1;
}

// Lower-cases `cps` in place as str.lower does. False, with `cps` partly lowered, when it
// holds a capital sigma, which only str.lower lowers right.
bool lower_in_place(scan::CodePointBuffer& cps);

}  // namespace dictation_text
