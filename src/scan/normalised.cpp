#include "scan/normalised.hpp"

#include "common/constants.hpp"
#include "common/ref.hpp"
#include "scan/code_points.hpp"

namespace dictation_text {

namespace {

// Simple lower cases of U+0000..U+07FF (Latin, Greek, Cyrillic and more), taken from the
// interpreter's Unicode database at initialisation, so that common keys lower without a call.
constexpr Py_UCS4 kTabled = 0x800;
Py_UCS4 lower_case_table[kTabled];

inline Py_UCS4 simple_lower(Py_UCS4 c) {
    return c < kTabled ? lower_case_table[c] : Py_UNICODE_TOLOWER(c);
}

template <class Chars>
void assign_stripped_range(const Chars& chars, CodePointBuffer& out) {
    const auto [begin, end] = strip_bounds(chars);
    out.resize(static_cast<size_t>(end - begin));
    for (Py_ssize_t i = begin; i < end; ++i) {
        out[static_cast<size_t>(i - begin)] = chars[i];
    }
}

// str.lower applied natively. Outside U+0130 every code point's full lower case is its simple
// lower case (Py_UNICODE_TOLOWER, tabled for the first code points); U+0130 lowers to "i" and
// U+0307. A capital sigma depends on its neighbours (final sigma), so text holding one is left to
// str.lower: returns false.
bool lower_in_place(CodePointBuffer& cps) {
    size_t dotted = 0;
    for (Py_UCS4& c : cps) {
        if (c == kCapitalSigma) {
            return false;
        }
        if (c == kCapitalIWithDotAbove) {
            ++dotted;
        } else {
            c = simple_lower(c);
        }
    }
    if (dotted != 0) {
        CodePointBuffer lowered;
        lowered.reserve(cps.size() + dotted);
        for (Py_UCS4 c : cps) {
            if (c == kCapitalIWithDotAbove) {
                lowered.push_back('i');
                lowered.push_back(kCombiningDotAbove);
            } else {
                lowered.push_back(c);
            }
        }
        cps.swap(lowered);
    }
    return true;
}

}  // namespace

bool ascii_form(PyObject* s, AsciiForm& form) {
    if (!PyUnicode_IS_ASCII(s)) {
        return false;
    }
    const Py_UCS1* data = PyUnicode_1BYTE_DATA(s);
    const auto [begin, end] = strip_bounds(CodePoints<Py_UCS1>{data, PyUnicode_GET_LENGTH(s)});
    form = AsciiForm{data + begin, static_cast<size_t>(end - begin)};
    return true;
}

void init_lower_case_table() {
    for (Py_UCS4 c = 0; c < kTabled; ++c) {
        lower_case_table[c] = Py_UNICODE_TOLOWER(c);
    }
}

void assign_stripped(PyObject* s, CodePointBuffer& out) {
    visit_code_points(s, [&](const auto& chars) { assign_stripped_range(chars, out); });
}

int normalise_str(PyObject* s, CodePointBuffer& out) {
    if (PyUnicode_IS_ASCII(s)) {
        const AsciiFolded folded{PyUnicode_1BYTE_DATA(s), PyUnicode_GET_LENGTH(s)};
        assign_stripped_range(folded, out);
        return 0;
    }
    // Lower-casing keeps whitespace as it is, so strip first and lower what is left.
    assign_stripped(s, out);
    if (lower_in_place(out)) {
        return 0;
    }
    Ref lowered = Ref::steal(PyObject_CallMethodNoArgs(s, constants.lower));
    if (!lowered) {
        return -1;
    }
    assign_stripped(lowered.get(), out);
    return 0;
}

void assign_code_points(PyObject* s, CodePointBuffer& out) {
    visit_code_points(s, [&](const auto& chars) {
        out.resize(static_cast<size_t>(chars.size));
        for (Py_ssize_t i = 0; i < chars.size; ++i) {
            out[static_cast<size_t>(i)] = chars[i];
        }
    });
}

}  // namespace dictation_text
