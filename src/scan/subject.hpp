// The text of one scan and its lower-cased copy, which phrases are compared against, with
// the map between their positions.
#pragma once

#include <cstdint>

#include "scan/code_points.hpp"

namespace dictation_text::scan {

// Positions of the text and of its lower-cased copy coincide.
struct SamePositions {
    static constexpr bool kSame = true;
    Position operator()(Position i) const { return i; }
};

// text[k] lowers to copy[offsets[k] .. offsets[k + 1]).
struct MappedPositions {
    static constexpr bool kSame = false;
    const Position* offsets;
    Position operator()(Position i) const { return offsets[i]; }
};

struct Subject {
    Units text;
    Units lower;  // the lower-cased copy
    // The text is ASCII, and so its copy, of the same length: the scan can read them a block
    // of bytes at a time.
    bool ascii;
    // Where lower-casing changed the number of code points (U+0130 lowers to two), the copy
    // of text[k] starts at offsets[k], and offsets[text.size] is the copy's length; null
    // when positions coincide.
    const Position* offsets;

    // ASCII text and its lower-cased copy, `size` bytes each.
    static Subject ascii_text(const std::uint8_t* text, const std::uint8_t* lower, Position size) {
        return Subject{Units{text, size, 1}, Units{lower, size, 1}, true, nullptr};
    }
};

// Calls f(text code points, copy code points, positions) with the unit types of the text and
// of its copy.
template <class F>
decltype(auto) visit(const Subject& subject, F&& f) {
    return visit(subject.text, [&](const auto& chars) {
        return visit(subject.lower, [&](const auto& lower) {
            if (subject.offsets == nullptr) {
                return f(chars, lower, SamePositions{});
            }
            return f(chars, lower, MappedPositions{subject.offsets});
        });
    });
}

}  // namespace dictation_text::scan
