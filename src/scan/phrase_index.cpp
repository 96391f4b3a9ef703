#include "scan/phrase_index.hpp"

#include "scan/scan_path.hpp"

namespace dictation_text {

namespace {

// Rough costs, in steps of the span walk: indexing the spans reads up to the longest phrase
// from every start; a trie costs about this many steps per code point of every phrase.
constexpr size_t kTrieStepsPerCodePoint = 4;

size_t count_starts(PyObject* text, const LoweredText& lowered, size_t enough) {
    return visit_lowered(text, lowered, [enough](const auto& chars, const auto&, const auto&) {
        size_t starts = 0;
        for (Py_ssize_t i = next_start(chars, 0); i < chars.size && starts <= enough;
             i = next_start(chars, i + 1)) {
            ++starts;
        }
        return starts;
    });
}

}  // namespace

void PhraseIndex::build(PyObject* text, const LoweredText& lowered, const PhraseList& phrases) {
    if constexpr (kForcedScanPath == ScanPath::ByCost) {
        const size_t trie_cost = phrases.total_length() * kTrieStepsPerCodePoint;
        const size_t walk = std::max<size_t>(phrases.longest(), 1);
        use_spans_ = count_starts(text, lowered, trie_cost / walk) * walk <= trie_cost;
    } else {
        use_spans_ = kForcedScanPath == ScanPath::Spans;
    }
    if (use_spans_) {
        spans_.build(text, lowered, static_cast<Py_ssize_t>(phrases.longest()));
    } else {
        trie_.reserve(phrases.total_length());
    }
    for (const PhraseList::Phrase& p : phrases.phrases()) {
        std::int32_t* slot = phrases.visit(p, [&](const auto& cps) { return entry_slot(cps); });
        if (slot != nullptr && (*slot == kNoEntry || p.replaces)) {
            *slot = p.entry;
        }
    }
    if (!use_spans_) {
        trie_.freeze();
    }
}

}  // namespace dictation_text
