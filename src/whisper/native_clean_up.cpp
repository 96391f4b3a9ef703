#include "whisper/native_clean_up.hpp"

#include <algorithm>
#include <vector>

#include "common/constants.hpp"
#include "common/errors.hpp"
#include "common/ref.hpp"
#include "common/small_vector.hpp"
#include "scan/char_database.hpp"
#include "strings/lower_case.hpp"
#include "strings/str_units.hpp"
#include "strings/title_case.hpp"
#include "whisper/transcript_scan.hpp"

namespace dictation_text {

namespace {

using scan::CodePoint;
using scan::Position;

// A sentence break and what takes its place: " " and its word, lowered when in title case,
// natively or (a word with a capital sigma, which lowers by its neighbours) by str.lower.
struct Replacement {
    SentenceBreak at;
    bool lowered;
    Position by_str_lower;  // index into the words lowered by str.lower, or -1
};

// Matches are few in an utterance: those of a short text live inside the vector.
using Replacements = SmallVector<Replacement, 16>;

// The length and the largest code point of the native lower case of chars[begin, end), as
// str.lower gives it for a text without capital sigma: each code point its simple lower
// case, but U+0130, which lowers to two.
template <class Chars>
void measure_lower_case(const Chars& chars, Position begin, Position end, Position& length,
                        CodePoint& largest) {
    for (Position k = begin; k < end; ++k) {
        const CodePoint c = chars[k];
        if (c == kCapitalIWithDotAbove) {
            largest = std::max(largest, kCombiningDotAbove);
        } else {
            largest = std::max(largest, scan::simple_lower(c));
        }
        length += lowered_length(c);
    }
}

template <class Chars>
bool holds_capital_sigma(const Chars& chars, Position begin, Position end) {
    for (Position k = begin; k < end; ++k) {
        if (chars[k] == kCapitalSigma) {
            return true;
        }
    }
    return false;
}

template <class Chars>
CodePoint largest_of(const Chars& chars, Position begin, Position end, CodePoint largest) {
    for (Position k = begin; k < end; ++k) {
        largest = std::max(largest, chars[k]);
    }
    return largest;
}

template <class Out, class Chars>
Out* put_lower_case(Out* to, const Chars& chars, Position begin, Position end) {
    for (Position k = begin; k < end; ++k) {
        const CodePoint c = chars[k];
        if (c == kCapitalIWithDotAbove) {
            *to++ = static_cast<Out>('i');
            *to++ = static_cast<Out>(kCombiningDotAbove);
        } else {
            *to++ = static_cast<Out>(scan::simple_lower(c));
        }
    }
    return to;
}

template <class Out, class Chars>
Out* put_span(Out* to, const Chars& chars, Position begin, Position end) {
    return put_units(to, chars.data + begin, end - begin);
}

template <class Out>
Out* put_str(Out* to, PyObject* s) {
    return scan::visit(units_of(s), [&](const auto& chars) { return put_span(to, chars, 0, chars.size); });
}

// The cleaned text of `text`, whose code points are `chars`.
template <class Chars>
PyObject* clean_up(PyObject* text, const Chars& chars) {
    const KeptPart part = kept_part(chars);
    Replacements replacements;
    std::vector<Ref> by_str_lower;
    Position length = part.end - part.begin;
    // The largest code point of the result, where the text is not ASCII.
    const bool ascii = PyUnicode_IS_ASCII(text);
    CodePoint largest = 0;
    bool failed = false;
    find_sentence_breaks(chars, part.begin, part.end, [&](const SentenceBreak& at) {
        if (failed) {
            return;
        }
        Replacement r{at, is_title(chars, at.word, at.end), -1};
        length -= at.word - at.start - 1;
        if (r.lowered && !ascii && holds_capital_sigma(chars, at.word, at.end)) {
            Ref word = Ref::steal(PyUnicode_Substring(text, at.word, at.end));
            Ref lower = word ? Ref::steal(PyObject_CallMethodNoArgs(word.get(), constants.lower))
                             : Ref{};
            if (!lower) {
                failed = true;
                return;
            }
            length += PyUnicode_GET_LENGTH(lower.get()) - (at.end - at.word);
            largest = std::max(largest, static_cast<CodePoint>(PyUnicode_MAX_CHAR_VALUE(lower.get())));
            r.by_str_lower = static_cast<Position>(by_str_lower.size());
            by_str_lower.push_back(std::move(lower));
        } else if (r.lowered && !ascii) {
            Position lowered = 0;
            measure_lower_case(chars, at.word, at.end, lowered, largest);
            length += lowered - (at.end - at.word);
        }
        replacements.push_back(r);
    });
    if (failed) {
        return nullptr;
    }
    if (part.begin == part.end) {
        return Py_NewRef(constants.empty);
    }
    if (replacements.empty() && part.begin == part.strip_begin && part.end == part.strip_end) {
        // What str.strip gives back, the text itself when it has no whitespace to strip.
        return PyUnicode_Substring(text, part.strip_begin, part.strip_end);
    }
    if (ascii) {
        largest = 127;
    } else {
        Position at = part.begin;
        for (const Replacement& r : replacements) {
            largest = largest_of(chars, at, r.at.start, largest);
            if (!r.lowered) {
                largest = largest_of(chars, r.at.word, r.at.end, largest);
            }
            at = r.at.end;
        }
        largest = largest_of(chars, at, part.end, largest);
    }
    Ref result = Ref::steal(PyUnicode_New(length, static_cast<Py_UCS4>(largest)));
    if (!result) {
        return nullptr;
    }
    auto write = [&](auto* out) {
        Position at = part.begin;
        for (const Replacement& r : replacements) {
            out = put_span(out, chars, at, r.at.start);
            *out++ = ' ';
            if (r.by_str_lower >= 0) {
                out = put_str(out, by_str_lower[static_cast<size_t>(r.by_str_lower)].get());
            } else if (r.lowered) {
                out = put_lower_case(out, chars, r.at.word, r.at.end);
            } else {
                out = put_span(out, chars, r.at.word, r.at.end);
            }
            at = r.at.end;
        }
        put_span(out, chars, at, part.end);
    };
    switch (PyUnicode_KIND(result.get())) {
        case PyUnicode_1BYTE_KIND:
            write(PyUnicode_1BYTE_DATA(result.get()));
            break;
        case PyUnicode_2BYTE_KIND:
            write(PyUnicode_2BYTE_DATA(result.get()));
            break;
        default:
            write(PyUnicode_4BYTE_DATA(result.get()));
            break;
    }
    return result.release();
}

}  // namespace

PyObject* native_clean_up(PyObject* text) {
    return with_python_errors([&] {
        return scan::visit(units_of(text), [&](const auto& chars) { return clean_up(text, chars); });
    });
}

}  // namespace dictation_text
