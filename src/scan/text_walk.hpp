// Walking a text and its lower-cased copy side by side: where a match may start, and where
// a phrase read from the copy may end.
#pragma once

#include <Python.h>

#include "scan/code_points.hpp"
#include "scan/lowered_text.hpp"

namespace dictation_text {

// Positions of the text and of its lower-cased copy coincide.
struct SamePositions {
    static constexpr bool kSame = true;
    Py_ssize_t operator()(Py_ssize_t i) const { return i; }
};

// text[k] lowers to copy[offsets[k] .. offsets[k + 1]).
struct MappedPositions {
    static constexpr bool kSame = false;
    const Py_ssize_t* offsets;
    Py_ssize_t operator()(Py_ssize_t i) const { return offsets[i]; }
};

// Calls f(text code points, copy code points, positions) with the unit types of the text and
// of its copy; ASCII text is read as its own copy.
template <class F>
decltype(auto) visit_lowered(PyObject* text, const LoweredText& lowered, F&& f) {
    if (lowered.folds_ascii()) {
        const CodePoints<Py_UCS1> chars{PyUnicode_1BYTE_DATA(text), PyUnicode_GET_LENGTH(text)};
        return f(chars, AsciiFolded{chars.data, chars.size}, SamePositions{});
    }
    return visit_code_points(text, [&](const auto& chars) {
        return visit_code_points(lowered.copy(), [&](const auto& lower) {
            if (lowered.offsets().empty()) {
                return f(chars, lower, SamePositions{});
            }
            return f(chars, lower, MappedPositions{lowered.offsets().data()});
        });
    });
}

// A match starts only at the start of the text or right behind a non-word character:
// the first such position at or after i (text.size when there is none).
template <class Text>
Py_ssize_t next_start(const Text& text, Py_ssize_t i) {
    if (i == 0 || i >= text.size || !is_word_char(text[i - 1])) {
        return i < text.size ? i : text.size;
    }
    while (i < text.size && is_word_char(text[i])) {
        ++i;
    }
    return i < text.size ? i + 1 : text.size;
}

// What a walk over the copy does after reading one more code point.
enum class Step { Stop, Go, Test };

// Reads the copy from where text[i] starts, one code point at a time: advance(c) takes the
// next one and says whether to stop, go on, or go on and test the place. Where a tested place
// has read exactly the copy of text[i:end] and end is a word boundary (the end of the text, or
// text[end] is not a word character), at_boundary(end) is called. A phrase ending inside the
// copy of one code point (U+0130 lowers to two) never reaches a boundary.
template <class Text, class Lower, class Positions, class Advance, class AtBoundary>
void walk_copy(const Text& text, const Lower& lower, const Positions& positions, Py_ssize_t i,
               Advance&& advance, AtBoundary&& at_boundary) {
    Py_ssize_t at = positions(i);
    Py_ssize_t end = i;
    while (at < lower.size) {
        const Step step = advance(lower[at]);
        if (step == Step::Stop) {
            return;
        }
        ++at;
        if constexpr (Positions::kSame) {
            end = at;
        } else {
            while (positions(end) < at) {
                ++end;
            }
        }
        if (step == Step::Go) {
            continue;
        }
        if constexpr (!Positions::kSame) {
            if (positions(end) != at) {
                continue;
            }
        }
        if (end >= text.size || !is_word_char(text[end])) {
            at_boundary(end);
        }
    }
}

}  // namespace dictation_text
