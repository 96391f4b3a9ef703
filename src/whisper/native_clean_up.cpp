#include "whisper/native_clean_up.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

#include "common/constants.hpp"
#include "common/errors.hpp"
#include "common/ref.hpp"
#include "scan/char_database.hpp"
#include "strings/lower_case.hpp"
#include "strings/str_units.hpp"
#include "strings/title_case.hpp"
#include "whisper/transcript_scan.hpp"

namespace dictation_text {

namespace {

using scan::CodePoint;
using scan::Position;

// The cleaned text as it is written, in units of Unit: one byte for an ASCII text, whose
// result is ASCII too, four otherwise. An utterance's fits inside; a longer text's goes to
// the heap (std::bad_alloc).
template <class Unit>
class Written {
public:
    Written() = default;
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;

    // Room for `count` more units at the end; commit() says where the units written end.
    Unit* room(size_t count) {
        if (static_cast<size_t>(limit_ - end_) < count) {
            grow(count);
        }
        return end_;
    }
    // The end, where room for what is written was made before.
    Unit* end() {
        assert(end_ <= limit_);
        return end_;
    }
    void commit(Unit* end) { end_ = end; }

    const Unit* data() const { return data_; }
    size_t size() const { return static_cast<size_t>(end_ - data_); }

private:
    void grow(size_t count) {
        const size_t size = this->size();
        const size_t capacity = static_cast<size_t>(limit_ - data_);
        std::vector<Unit> more(std::max(2 * capacity, size + count));
        std::copy(data_, end_, more.begin());
        heap_.swap(more);
        data_ = heap_.data();
        end_ = data_ + size;
        limit_ = data_ + heap_.size();
    }

    std::array<Unit, 256> inline_;
    std::vector<Unit> heap_;
    Unit* data_ = inline_.data();
    Unit* end_ = inline_.data();
    Unit* limit_ = inline_.data() + inline_.size();
};

// What the clean-up writes: the text's spans as they are, and the words of the sentence
// breaks, each behind a blank, lowered as str.lower lowers it when it is in title case.
// The cleaned text of an ASCII text, written a byte a code point, is never longer than the
// text: room for the text is made once.
template <class Unit, class Chars>
class CleanedText {
public:
    CleanedText(PyObject* text, const Chars& chars, Position length) : text_(text), chars_(chars) {
        if constexpr (sizeof(Unit) == 1) {
            written_.room(static_cast<size_t>(length));
        }
    }

    void span(Position begin, Position end) {
        Unit* to = room(end - begin);
        written_.commit(put_units(to, chars_.data + begin, end - begin));
        if constexpr (sizeof(Unit) > 1) {
            for (Position k = begin; k < end; ++k) {
                note(chars_[k]);
            }
        }
    }

    // " " and chars[begin, end), lowered when it is in title case. -1 with an exception set
    // when str.lower fails.
    int word(Position begin, Position end, bool title) {
        span_of_blank();
        if (!title) {
            span(begin, end);
            return 0;
        }
        if constexpr (sizeof(Unit) > 1) {
            for (Position k = begin; k < end; ++k) {
                if (chars_[k] == kCapitalSigma) {
                    return word_by_str_lower(begin, end);
                }
            }
        }
        // Each code point lowers to its simple lower case, but U+0130 to two.
        Unit* to = room(sizeof(Unit) == 1 ? end - begin : 2 * (end - begin));
        for (Position k = begin; k < end; ++k) {
            const CodePoint c = chars_[k];
            if (c == kCapitalIWithDotAbove) {
                *to++ = static_cast<Unit>('i');
                *to++ = static_cast<Unit>(kCombiningDotAbove);
                note(kCombiningDotAbove);
            } else {
                const CodePoint lower = scan::simple_lower(c);
                *to++ = static_cast<Unit>(lower);
                note(lower);
            }
        }
        written_.commit(to);
        return 0;
    }

    // The new str, of the narrowest kind that holds it. Null with MemoryError set.
    PyObject* str() const {
        const CodePoint largest = sizeof(Unit) == 1 ? 127 : largest_;
        const auto length = static_cast<Py_ssize_t>(written_.size());
        PyObject* result = PyUnicode_New(length, static_cast<Py_UCS4>(largest));
        if (result == nullptr) {
            return nullptr;
        }
        switch (PyUnicode_KIND(result)) {
            case PyUnicode_1BYTE_KIND:
                put_units(PyUnicode_1BYTE_DATA(result), written_.data(), length);
                break;
            case PyUnicode_2BYTE_KIND:
                put_units(PyUnicode_2BYTE_DATA(result), written_.data(), length);
                break;
            default:
                put_units(PyUnicode_4BYTE_DATA(result), written_.data(), length);
                break;
        }
        return result;
    }

private:
    // Keeps the largest code point written, where a unit holds more than ASCII.
    void note(CodePoint c) {
        if constexpr (sizeof(Unit) > 1) {
            largest_ = std::max(largest_, c);
        }
    }

    Unit* room(Position count) {
        if constexpr (sizeof(Unit) == 1) {
            return written_.end();
        } else {
            return written_.room(static_cast<size_t>(count));
        }
    }

    void span_of_blank() {
        Unit* to = room(1);
        *to = static_cast<Unit>(' ');
        written_.commit(to + 1);
    }

    // A word with a capital sigma, which lowers by its neighbours: lowered by str.lower.
    int word_by_str_lower(Position begin, Position end) {
        Ref word = Ref::steal(PyUnicode_Substring(text_, begin, end));
        Ref lower = word ? Ref::steal(PyObject_CallMethodNoArgs(word.get(), constants.lower)) : Ref{};
        if (!lower) {
            return -1;
        }
        scan::visit(units_of(lower.get()), [&](const auto& lowered) {
            Unit* to = room(lowered.size);
            written_.commit(put_units(to, lowered.data, lowered.size));
            for (Position k = 0; k < lowered.size; ++k) {
                note(lowered[k]);
            }
        });
        return 0;
    }

    PyObject* text_;
    const Chars& chars_;
    Written<Unit> written_;
    CodePoint largest_ = 0;  // of what was written, where a unit holds more than ASCII
};

template <class Unit, class Chars>
PyObject* clean_up(PyObject* text, const Chars& chars, const KeptPart& part) {
    CleanedText<Unit, Chars> cleaned(text, chars, part.end - part.begin);
    Position at = part.begin;
    bool failed = false;
    find_sentence_breaks(chars, part.begin, part.end, [&](const SentenceBreak& found) {
        if (!failed) {
            cleaned.span(at, found.start);
            failed = cleaned.word(found.word, found.end, found.title) < 0;
            at = found.end;
        }
    });
    if (failed) {
        return nullptr;
    }
    if (at == part.begin && part.begin == part.strip_begin && part.end == part.strip_end) {
        // No sentence break, nor an end run but whitespace: what str.strip gives back, the
        // text itself when it has no whitespace to strip.
        return PyUnicode_Substring(text, part.strip_begin, part.strip_end);
    }
    cleaned.span(at, part.end);
    return cleaned.str();
}

}  // namespace

PyObject* native_clean_up(PyObject* text) {
    return with_python_errors([&] {
        return scan::visit(units_of(text), [&](const auto& chars) -> PyObject* {
            const KeptPart part = kept_part(chars);
            if (part.begin == part.end) {
                return Py_NewRef(constants.empty);
            }
            if constexpr (sizeof(*chars.data) == 1) {
                if (PyUnicode_IS_ASCII(text)) {
                    return clean_up<std::uint8_t>(text, chars, part);
                }
            }
            return clean_up<CodePoint>(text, chars, part);
        });
    });
}

}  // namespace dictation_text
