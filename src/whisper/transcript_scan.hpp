// Where the clean-up's three substitutions act on a text, found in one pass over its code
// points: the runs that the leading-run and trailing-run patterns remove, and each match of
// the sentence-break pattern, as re.sub finds them, left to right.
#pragma once

#include "scan/char_database.hpp"
#include "scan/code_points.hpp"

namespace dictation_text {

// Break punctuation: . , U+2026 (horizontal ellipsis) ! ?
inline bool is_break_punctuation(scan::CodePoint c) {
    return c == '.' || c == ',' || c == '!' || c == '?' || c == 0x2026;
}

// A code point of the class [\.\,\…\!\?\s] of the leading-run and trailing-run patterns.
inline bool in_end_run(scan::CodePoint c) {
    return is_break_punctuation(c) || scan::is_space(c);
}

// \w of a str pattern: a word character or the underscore.
inline bool is_pattern_word_char(scan::CodePoint c) {
    return c == '_' || scan::is_word_char(c);
}

// The part of a text that str.strip() keeps, [strip_begin, strip_end), and the part that
// is left once the leading and the trailing run of break punctuation and whitespace are
// removed from it as well, [begin, end) (empty, begin == end, when nothing else is left).
struct KeptPart {
    scan::Position strip_begin;
    scan::Position strip_end;
    scan::Position begin;
    scan::Position end;
};

template <class Chars>
KeptPart kept_part(const Chars& chars) {
    const auto [strip_begin, strip_end] = scan::strip_bounds(chars);
    scan::Position begin = strip_begin;
    scan::Position end = strip_end;
    while (begin < end && in_end_run(chars[begin])) {
        ++begin;
    }
    while (end > begin && in_end_run(chars[end - 1])) {
        --end;
    }
    return {strip_begin, strip_end, begin, end};
}

// One match of the sentence-break pattern [\.\,\…\!\?]+\s+(\w+): the break punctuation and
// whitespace [start, word), then the word, group 1, [word, end).
struct SentenceBreak {
    scan::Position start;
    scan::Position word;
    scan::Position end;
};

// Calls found(SentenceBreak) for each match of the sentence-break pattern in chars[begin,
// end), left to right, as re.sub finds them. Break punctuation and whitespace have no code
// point in common, nor whitespace and \w, so the pattern matches at a run of break punctuation
// exactly when the whole run is followed by whitespace and the whole whitespace run by \w;
// the match then starts at the run's first code point and takes the whole run of \w. Where it
// does not match, it matches at no later code point of the run either. Each code point is
// read once.
template <class Chars, class Found>
void find_sentence_breaks(const Chars& chars, scan::Position begin, scan::Position end,
                          Found&& found) {
    scan::Position k = begin;
    while (k < end) {
        if (!is_break_punctuation(chars[k])) {
            ++k;
            continue;
        }
        const scan::Position start = k;
        do {
            ++k;
        } while (k < end && is_break_punctuation(chars[k]));
        const scan::Position blank = k;
        while (k < end && scan::is_space(chars[k])) {
            ++k;
        }
        if (k == blank || k == end || !is_pattern_word_char(chars[k])) {
            continue;
        }
        const scan::Position word = k;
        do {
            ++k;
        } while (k < end && is_pattern_word_char(chars[k]));
        found(SentenceBreak{start, word, k});
    }
}

}  // namespace dictation_text
