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

// The cleaned text of a text that is not ASCII as it is written, a code point a unit, with
// the largest code point written. An utterance's fits inside; a longer text's goes to the
// heap (std::bad_alloc).
class WrittenCodePoints {
public:
    using Unit = CodePoint;

    WrittenCodePoints() = default;
    WrittenCodePoints(const WrittenCodePoints&) = delete;
    WrittenCodePoints& operator=(const WrittenCodePoints&) = delete;

    int start(Position) { return 0; }

    // Room for `count` more code points at the end; commit() says where those written end.
    Unit* room(Position count) {
        if (limit_ - end_ < count) {
            grow(static_cast<size_t>(count));
        }
        return end_;
    }
    void commit(Unit* end) { end_ = end; }
    void note(CodePoint c) { largest_ = std::max(largest_, c); }

    // The new str, of the narrowest kind that holds it. Null with MemoryError set.
    PyObject* str() const {
        const Py_ssize_t length = end_ - data_;
        PyObject* result = PyUnicode_New(length, static_cast<Py_UCS4>(largest_));
        if (result == nullptr) {
            return nullptr;
        }
        switch (PyUnicode_KIND(result)) {
            case PyUnicode_1BYTE_KIND:
                put_units(PyUnicode_1BYTE_DATA(result), data_, length);
                break;
            case PyUnicode_2BYTE_KIND:
                put_units(PyUnicode_2BYTE_DATA(result), data_, length);
                break;
            default:
                put_units(PyUnicode_4BYTE_DATA(result), data_, length);
                break;
        }
        return result;
    }

private:
    void grow(size_t count) {
        const auto size = static_cast<size_t>(end_ - data_);
        const auto capacity = static_cast<size_t>(limit_ - data_);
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
    CodePoint largest_ = 0;
};

// The cleaned text of an ASCII text as it is written: ASCII too, and never longer than the
// text, so that room for the text is made once. An utterance's is written inside and copied
// into a str of its length; a longer text's into the new str itself, cut to what was written
// at the end.
class WrittenAscii {
public:
    using Unit = Py_UCS1;

    WrittenAscii() = default;
    WrittenAscii(const WrittenAscii&) = delete;
    WrittenAscii& operator=(const WrittenAscii&) = delete;

    // Makes room for `length` code points. -1 with MemoryError set.
    int start(Position length) {
        if (length > static_cast<Position>(inline_.size())) {
            result_ = Ref::steal(PyUnicode_New(length, 127));
            if (!result_) {
                return -1;
            }
            data_ = PyUnicode_1BYTE_DATA(result_.get());
        }
        end_ = data_;
        limit_ = data_ + length;
        return 0;
    }
    Unit* room(Position count) {
        assert(limit_ - end_ >= count);
        (void)count;
        return end_;
    }
    void commit(Unit* end) { end_ = end; }
    void note(CodePoint) {}

    // The new str. Null with MemoryError set.
    PyObject* str() {
        const Py_ssize_t length = end_ - data_;
        if (!result_) {
            PyObject* result = PyUnicode_New(length, 127);
            if (result != nullptr) {
                put_units(PyUnicode_1BYTE_DATA(result), data_, length);
            }
            return result;
        }
        // PyUnicode_Resize leaves the str as it was when it fails.
        PyObject* result = result_.get();
        if (end_ != limit_ && PyUnicode_Resize(&result, length) < 0) {
            return nullptr;
        }
        result_.release();
        return result;
    }

private:
    std::array<Unit, 256> inline_;
    Ref result_;
    Unit* data_ = inline_.data();
    Unit* end_ = nullptr;
    Unit* limit_ = nullptr;
};

// What the clean-up writes: the text's spans as they are, and the words of the sentence
// breaks, each behind a blank, lowered as str.lower lowers it when it is in title case.
template <class Written, class Chars>
class CleanedText {
    using Unit = typename Written::Unit;

public:
    CleanedText(PyObject* text, const Chars& chars) : text_(text), chars_(chars) {}

    // Before the first span: -1 with MemoryError set.
    int start(Position length) { return written_.start(length); }

    void span(Position begin, Position end) {
        Unit* to = written_.room(end - begin);
        written_.commit(put_units(to, chars_.data + begin, end - begin));
        if constexpr (sizeof(Unit) > 1) {
            for (Position k = begin; k < end; ++k) {
                written_.note(chars_[k]);
            }
        }
    }

    // " " and chars[begin, end), lowered when it is in title case. -1 with an exception set
    // when str.lower fails.
    int word(Position begin, Position end, bool title) {
        Unit* blank = written_.room(1);
        *blank = static_cast<Unit>(' ');
        written_.commit(blank + 1);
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
        // Each code point lowers to its simple lower case, but U+0130 (not ASCII) to two.
        Unit* to = written_.room(sizeof(Unit) == 1 ? end - begin : 2 * (end - begin));
        for (Position k = begin; k < end; ++k) {
            const CodePoint c = chars_[k];
            if (c == kCapitalIWithDotAbove) {
                *to++ = static_cast<Unit>('i');
                *to++ = static_cast<Unit>(kCombiningDotAbove);
                written_.note(kCombiningDotAbove);
            } else {
                const CodePoint lower = scan::simple_lower(c);
                *to++ = static_cast<Unit>(lower);
                written_.note(lower);
            }
        }
        written_.commit(to);
        return 0;
    }

    PyObject* str() { return written_.str(); }

private:
    // A word with a capital sigma, which lowers by its neighbours: lowered by str.lower.
    int word_by_str_lower(Position begin, Position end) {
        Ref word = Ref::steal(PyUnicode_Substring(text_, begin, end));
        Ref lower = word ? Ref::steal(PyObject_CallMethodNoArgs(word.get(), constants.lower)) : Ref{};
        if (!lower) {
            return -1;
        }
        scan::visit(units_of(lower.get()), [&](const auto& lowered) {
            Unit* to = written_.room(lowered.size);
            written_.commit(put_units(to, lowered.data, lowered.size));
            for (Position k = 0; k < lowered.size; ++k) {
                written_.note(lowered[k]);
            }
        });
        return 0;
    }

    PyObject* text_;
    const Chars& chars_;
    Written written_;
};

template <class Written, class Chars>
PyObject* clean_up(PyObject* text, const Chars& chars, const KeptPart& part) {
    CleanedText<Written, Chars> cleaned(text, chars);
    Position at = part.begin;
    bool started = false;
    bool failed = false;
    find_sentence_breaks(chars, part.begin, part.end, [&](const SentenceBreak& found) {
        if (!started) {
            started = true;
            failed = cleaned.start(part.end - part.begin) < 0;
        }
        if (!failed) {
            cleaned.span(at, found.start);
            failed = cleaned.word(found.word, found.end, found.title) < 0;
            at = found.end;
        }
    });
    if (failed) {
        return nullptr;
    }
    if (!started) {
        if (part.begin == part.strip_begin && part.end == part.strip_end) {
            // No sentence break, nor an end run but whitespace: what str.strip gives back,
            // the text itself when it has no whitespace to strip.
            return PyUnicode_Substring(text, part.strip_begin, part.strip_end);
        }
        if (cleaned.start(part.end - part.begin) < 0) {
            return nullptr;
        }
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
                    return clean_up<WrittenAscii>(text, chars, part);
                }
            }
            return clean_up<WrittenCodePoints>(text, chars, part);
        });
    });
}

}  // namespace dictation_text
