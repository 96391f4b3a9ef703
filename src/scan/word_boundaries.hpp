// Where a match may start and end: only between word boundaries. A match starts at the
// start of the text or right behind a character that is not a word character, and ends at
// the end of the text or right before one. Every scan judges its starts and ends here.
#pragma once

#include <cstdint>

#include "scan/char_database.hpp"
#include "scan/code_points.hpp"

namespace dictation_text::scan {

// The first position at or after i where a match may start (text.size when there is none).
template <class Text>
Position next_start(const Text& text, Position i) {
    if (i == 0 || i >= text.size || !is_word_char(text[i - 1])) {
        return i < text.size ? i : text.size;
    }
    while (i < text.size && is_word_char(text[i])) {
        ++i;
    }
    return i < text.size ? i + 1 : text.size;
}

// Whether a match may end at position `end` of `text`.
template <class Text>
bool may_end_at(const Text& text, Position end) {
    return end >= text.size || !is_word_char(text[end]);
}

// The ASCII scan judges this many positions at once.
inline constexpr Position kAsciiBlock = 16;

// The starts among the ASCII positions [0, kAsciiBlock) of `block`, as next_start finds
// them: bit 7 of byte k of `low` (k < 8) or of `high` (k - 8) is set when a match may start
// at position k.
struct AsciiBlockStarts {
    std::uint64_t low;
    std::uint64_t high;
    bool ends_in_word;  // block[kAsciiBlock - 1] is a word character
};

// `after_word` tells whether the character before the block is a word character (false at
// the start of the text).
inline AsciiBlockStarts ascii_block_starts(const std::uint8_t* block, bool after_word) {
    const std::uint64_t non_word_low = ascii_non_word(load_ascii_word(block));
    const std::uint64_t non_word_high = ascii_non_word(load_ascii_word(block + 8));
    return AsciiBlockStarts{
        (non_word_low << 8) | (after_word ? 0 : 0x80),
        (non_word_high << 8) | (non_word_low >> 56),
        (non_word_high >> 63) == 0,
    };
}

}  // namespace dictation_text::scan
