#include "whisper/whisper_gate.hpp"

#include <array>

#include "whisper/clean_whisper_text.hpp"

namespace dictation_text {

namespace {

constexpr std::array<const char*, 5> kWhisperEngines = {"whisper", "w", "mws", "m", "gc"};

// A text that is not ASCII lowers to one that is only where its code points beyond ASCII
// are all U+212A KELVIN SIGN, which lowers to "k"; no engine name holds a "k", so such an
// engine never names one, and is not lowered to find that out.
constexpr bool no_name_holds_a_k() {
    for (const char* name : kWhisperEngines) {
        for (const char* c = name; *c != '\0'; ++c) {
            if (*c == 'k') {
                return false;
            }
        }
    }
    return true;
}
static_assert(no_name_holds_a_k());

}  // namespace

bool whisper_gate_opens(PyObject* engine, bool clean_whisper) {
    if (!clean_whisper || engine == Py_None || PyUnicode_GET_LENGTH(engine) == 0 ||
        !PyUnicode_IS_ASCII(engine)) {
        return false;
    }
    // str.lower folds exactly A-Z in ASCII text.
    const Py_ssize_t n = PyUnicode_GET_LENGTH(engine);
    const Py_UCS1* chars = PyUnicode_1BYTE_DATA(engine);
    for (const char* name : kWhisperEngines) {
        Py_ssize_t k = 0;
        while (k < n && name[k] != '\0' && Py_TOLOWER(chars[k]) == name[k]) {
            ++k;
        }
        if (k == n && name[k] == '\0') {
            return true;
        }
    }
    return false;
}

Ref text_after_whisper_gate(PyObject* text, PyObject* engine, bool clean_whisper,
                            PyObject* globals) {
    if (!whisper_gate_opens(engine, clean_whisper)) {
        return Ref::borrow(text);
    }
    return Ref::steal(clean_whisper_text(text, globals));
}

}  // namespace dictation_text
