/*
 * Brings a str, or a key through its own methods, to a stripped form and adds it to a phrase list.
 * ASCII text is added straight from its own data; other text is built in the caller's scratch
 * buffer, whose former content is lost. Both entry points return 1 when a phrase was added, 0 when
 * there is none to add, and -1 on failure.
 */
#include "strings/phrase_forms.hpp"

#include "common/constants.hpp"
#include "common/errors.hpp"
#include "common/ref.hpp"
#include "scan/char_database.hpp"
#include "strings/lower_case.hpp"
#include "strings/str_units.hpp"

namespace dictation_text {

namespace {

template <class Chars>
void assign_range(const Chars& chars, scan::Position begin, scan::Position end,
                  scan::CodePointBuffer& out) {
    out.resize(static_cast<size_t>(end - begin));
    for (scan::Position i = begin; i < end; ++i) {
        out[static_cast<size_t>(i - begin)] = chars[i];
    }
}

// Replaces `out` by the code points of the str `s` that str.strip() keeps.
void assign_stripped(PyObject* s, scan::CodePointBuffer& out) {
    scan::visit(units_of(s), [&](const auto& chars) {
        const auto [begin, end] = scan::strip_bounds(chars);
        assign_range(chars, begin, end, out);
    });
}

// The normalised form of the exact str `s` that is not ASCII into `out`.
int normalise_str(PyObject* s, scan::CodePointBuffer& out) {
    // Lower-casing keeps whitespace as it is, so strip first and lower what is left.
    assign_stripped(s, out);
    if (lower_in_place(out)) {
        return 0;
    }
    // A capital sigma left `out` partly lowered, so str.lower starts from the whole of `s` and the
    // strip is repeated on its result.
    Ref lowered = Ref::steal(PyObject_CallMethodNoArgs(s, constants.lower));
    if (!lowered) {
        return -1;
    }
    assign_stripped(lowered.get(), out);
    return 0;
}

}  // namespace

int add_str_phrase(scan::PhraseList& phrases, PyObject* s, scan::Entry entry,
                   scan::SameForm same_form, scan::CodePointBuffer& scratch) {
    if (PyUnicode_IS_ASCII(s)) {
        const Py_UCS1* data = PyUnicode_1BYTE_DATA(s);
        const auto [begin, end] =
            scan::strip_bounds(scan::CodePoints<Py_UCS1>{data, PyUnicode_GET_LENGTH(s)});
        if (begin == end) {
            return 0;
        }
        // For "  Hi " the bounds are 2 and 4: two characters go in from data + 2, their case as it
        // stands.
        phrases.add_ascii(data + begin, static_cast<size_t>(end - begin), entry, same_form);
        return 1;
    }
    if (normalise_str(s, scratch) < 0) {
        return -1;
    }
    if (scratch.empty()) {
        return 0;
    }
    phrases.add(scratch, entry, same_form);
    return 1;
}

int add_key_phrase_by_its_methods(scan::PhraseList& phrases, PyObject* key, scan::Entry entry,
                                  scan::SameForm same_form, scan::CodePointBuffer& scratch) {
    Ref lowered = Ref::steal(PyObject_CallMethodNoArgs(key, constants.lower));
    if (!lowered) {
        return -1;
    }
    Ref stripped = Ref::steal(PyObject_CallMethodNoArgs(lowered.get(), constants.strip));
    if (!stripped) {
        return -1;
    }
    // None from the key's strip means no phrase, as an empty result does, and is no error.
    if (stripped.get() == Py_None) {
        return 0;
    }
    // A strip method of the key's own may return another type, and units_of reads str storage
    // directly, so only an exact str goes on.
    if (!PyUnicode_CheckExact(stripped.get())) {
        return raise_expected("str", stripped.get());
    }
    scan::visit(units_of(stripped.get()), [&](const auto& chars) {
        assign_range(chars, 0, chars.size, scratch);
    });
    if (scratch.empty()) {
        return 0;
    }
    phrases.add(scratch, entry, same_form);
    return 1;
}

}  // namespace dictation_text
