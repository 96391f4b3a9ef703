// The text of one scan and its lower-cased copy, which phrases are compared against, with
// the map between their positions.
#pragma once

#include <cassert>
#include <cstdint>
#include <type_traits>

#include "scan/char_database.hpp"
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

// A text read as its own lower-cased copy, each code point lowered as it is read: for a text
// whose every code point lowers to one by its simple lower case.
template <class Unit>
struct LowersAsRead {
    const Unit* data;
    Position size;

    CodePoint operator[](Position i) const {
        assert(readable(i, size));
        return simple_lower(data[i]);
    }
};

struct Subject {
    Units text;
    // The lower-cased copy; unused when `folded_ascii`, where the ASCII text is read as its
    // own copy, or `lowers_as_read`, where any text is.
    Units lower;
    bool folded_ascii;
    bool lowers_as_read;
    // Where lower-casing changed the number of code points (U+0130 lowers to two), the copy
    // of text[k] starts at offsets[k], and offsets[text.size] is the copy's length; null
    // when positions coincide.
    const Position* offsets;

    // ASCII text, read as its own lower-cased copy: the scan reads it a block of bytes at a
    // time.
    static Subject ascii(const std::uint8_t* data, Position size) {
        const Units units{data, size, sizeof(*data)};
        return Subject{units, units, true, false, nullptr};
    }
    // A text whose every code point lowers to one by its simple lower case, read as its own
    // copy, lowered as read: no copy is made.
    static Subject lowered_as_read(const Units& text) {
        return Subject{text, text, false, true, nullptr};
    }
    // A text and its lower-cased copy, with the offsets of the copy where lower-casing changed
    // the number of code points (else null).
    static Subject with_copy(const Units& text, const Units& lower, const Position* offsets) {
        return Subject{text, lower, false, false, offsets};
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
        if (subject.lowers_as_read) {
            using Unit = std::remove_cvref_t<decltype(*chars.data)>;
            return f(chars, LowersAsRead<Unit>{chars.data, chars.size}, SamePositions{});
        }
        return visit(subject.lower, [&](const auto& lower) {
            if (subject.offsets == nullptr) {
                return f(chars, lower, SamePositions{});
            }
            return f(chars, lower, MappedPositions{subject.offsets});
        });
    });
}

}  // namespace dictation_text::scan
