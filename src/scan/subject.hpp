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
    // The lower-cased copy; unused when `folded_ascii`, where the ASCII text is read as its
    // own copy.
    Units lower;
    bool folded_ascii;
    // Where lower-casing changed the number of code points (U+0130 lowers to two), the copy
    // of text[k] starts at offsets[k], and offsets[text.size] is the copy's length; null
    // when positions coincide.
    const Position* offsets;

    // ASCII text, read as its own lower-cased copy: the scan reads it a block of bytes at a
    // time.
    static Subject ascii(const std::uint8_t* data, Position size) {
        const Units units{data, size, sizeof(*data)};
        return Subject{units, units, true, nullptr};
    }
};

// Calls f(text code points, copy code points, positions) with the unit types of the text and
// of its copy.
template <class F>
decltype(auto) visit(const Subject& subject, F&& f) {
    if (subject.folded_ascii) {
        const auto* data = static_cast<const std::uint8_t*>(subject.text.data);
        return f(CodePoints<std::uint8_t>{data, subject.text.size},
                 AsciiFolded{data, subject.text.size}, SamePositions{});
    }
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
