#include "scan/phrase_index.hpp"

#include <algorithm>

#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {

namespace {

// Rough costs, in steps of a trie's build per code point of its phrases: indexing the spans
// reads up to the longest phrase from every start, at about this many steps a code point.
constexpr size_t kSpanStepsPerCodePoint = 2;

// Whether indexing the spans of `subject` costs no more than a trie of `phrases`.
bool spans_are_cheaper(const Subject& subject, const PhraseList& phrases) {
    const size_t trie_cost = phrases.total_length();
    const size_t walk = std::max<size_t>(phrases.longest(), 1) * kSpanStepsPerCodePoint;
    const size_t enough = trie_cost / walk;
    const size_t starts = visit(subject.text, [enough](const auto& chars) {
        size_t count = 0;
        for (Position i = next_start(chars, 0); i < chars.size && count <= enough;
             i = next_start(chars, i + 1)) {
            ++count;
        }
        return count;
    });
    return starts * walk <= trie_cost;
}

}  // namespace

void PhraseIndex::build(const Subject& subject, const PhraseList& phrases, ScanPath path) {
    uses_spans_ = path == ScanPath::ByCost ? spans_are_cheaper(subject, phrases)
                                           : path == ScanPath::Spans;
    if (uses_spans_) {
        spans_.build(subject, phrases);
    } else {
        trie_.build(phrases);
    }
}

}  // namespace dictation_text::scan
