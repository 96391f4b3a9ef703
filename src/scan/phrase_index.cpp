#include "scan/phrase_index.hpp"

namespace dictation_text {

namespace {

// Texts longer than this are always scanned with a trie.
constexpr Py_ssize_t kLongestSpanIndexedText = 4096;

// Indexing the spans reads the rest of the text from every start; a trie costs a few steps
// per code point of every phrase. Spans win when starts * length is small beside that.
constexpr Py_ssize_t kTrieCostPerPhrase = 64;

Py_ssize_t count_starts(PyObject* text, const LoweredText& lowered) {
    return visit_lowered(text, lowered, [](const auto& chars, const auto&, const auto&) {
        Py_ssize_t starts = 0;
        for (Py_ssize_t i = next_start(chars, 0); i < chars.size; i = next_start(chars, i + 1)) {
            ++starts;
        }
        return starts;
    });
}

}  // namespace

void PhraseIndex::init(PyObject* text, const LoweredText* lowered, Py_ssize_t expected_phrases) {
    use_spans_ = false;
    if (text != nullptr && PyUnicode_GET_LENGTH(text) <= kLongestSpanIndexedText) {
        const Py_ssize_t starts = count_starts(text, *lowered);
        use_spans_ = starts * PyUnicode_GET_LENGTH(text) <= expected_phrases * kTrieCostPerPhrase;
    }
    if (use_spans_) {
        spans_.build(text, *lowered);
    } else {
        trie_.reserve(static_cast<size_t>(expected_phrases) * 8);
    }
}

}  // namespace dictation_text
