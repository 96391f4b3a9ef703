// Reading a text's lower-cased copy from a position of the text: where a phrase read from the
// copy ends in the text.
#pragma once

#include "scan/code_points.hpp"
#include "scan/subject.hpp"
#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {

// Maps the places a walk over the copy reaches, from text position `start` on, back to the
// text. A phrase read from the copy can only end where the copy of a code point of the text
// ends; it never ends inside the two code points that U+0130 lowers to.
template <class Positions>
class TextEnds {
public:
    TextEnds(const Positions& positions, Position start) : positions_(positions), end_(start) {}

    // The text position whose copy starts at copy position `at`, or -1 when `at` lies inside
    // the copy of one code point. `at` must not decrease from one call to the next.
    Position at(Position at) {
        if constexpr (Positions::kSame) {
            return at;
        } else {
            while (positions_(end_) < at) {
                ++end_;
            }
            return positions_(end_) == at ? end_ : -1;
        }
    }

private:
    Positions positions_;
    Position end_;
};

// Reads the copy from where text[i] starts, one code point at a time, while read(c) returns
// true. After each code point read, where the copy read so far is exactly the copy of
// text[i:end] and a match may end at `end`, calls at_end(end).
template <class Text, class Lower, class Positions, class Read, class AtEnd>
void walk_copy(const Text& text, const Lower& lower, const Positions& positions, Position i,
               Read&& read, AtEnd&& at_end) {
    TextEnds<Positions> ends(positions, i);
    for (Position at = positions(i); at < lower.size && read(lower[at]);) {
        const Position end = ends.at(++at);
        if (end >= 0 && may_end_at(text, end)) {
            at_end(end);
        }
    }
}

}  // namespace dictation_text::scan
