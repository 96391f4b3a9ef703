// Code-point views of a text as the matching engine reads it: units of 1, 2 or 4 bytes,
// read in place.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dictation_text::scan {

using CodePoint = std::uint32_t;
// Positions and lengths count code points.
using Position = std::ptrdiff_t;
using CodePointBuffer = std::vector<CodePoint>;

// Builds without NDEBUG (the sanitizer and mutation builds) check each position a view is
// read at: inside the view. A view's end is never read, though a str's data holds its NUL
// there: a view of a buffer has nothing there.
constexpr bool readable(Position i, Position size) {
    return i >= 0 && i < size;
}
static_assert(readable(0, 2) && readable(1, 2) && !readable(-1, 2) && !readable(2, 2) &&
              !readable(3, 2));

// The code points of a text stored in units of Unit (1, 2 or 4 bytes).
template <class Unit>
struct CodePoints {
    const Unit* data;
    Position size;

    CodePoint operator[](Position i) const {
        assert(readable(i, size));
        return data[i];
    }
};

// Lower-casing folds exactly A-Z in ASCII text.
constexpr CodePoint fold_ascii(CodePoint c) { return (c - 'A' < 26u) ? c + ('a' - 'A') : c; }
// fold_ascii() of every byte: a read is one look-up, for scans that read the same characters
// many times over.
inline constexpr std::array<CodePoint, 256> kFoldedBytes = [] {
    std::array<CodePoint, 256> table{};
    for (CodePoint c = 0; c < table.size(); ++c) {
        table[c] = fold_ascii(c);
    }
    return table;
}();

// ASCII text read as its own lower-cased copy.
struct AsciiFolded {
    const std::uint8_t* data;
    Position size;

    CodePoint operator[](Position i) const {
        assert(readable(i, size));
        return kFoldedBytes[data[i]];
    }
};

// A text of any unit size, as a str stores it.
struct Units {
    const void* data;
    Position size;
    int unit_size;  // 1, 2 or 4
};

// Calls f(CodePoints<Unit>{...}) with the unit type of `units`.
template <class F>
decltype(auto) visit(const Units& units, F&& f) {
    switch (units.unit_size) {
        case 1:
            return f(CodePoints<std::uint8_t>{static_cast<const std::uint8_t*>(units.data),
                                              units.size});
        case 2:
            return f(CodePoints<std::uint16_t>{static_cast<const std::uint16_t*>(units.data),
                                               units.size});
        default:
            return f(CodePoints<std::uint32_t>{static_cast<const std::uint32_t*>(units.data),
                                               units.size});
    }
}

}  // namespace dictation_text::scan
