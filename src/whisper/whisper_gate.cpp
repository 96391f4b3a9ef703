#include "whisper/whisper_gate.hpp"

#include <array>

#include "common/constants.hpp"
#include "whisper/clean_whisper_text.hpp"

namespace dictation_text {

namespace {

constexpr std::array<const char*, 5> kWhisperEngines = {"whisper", "w", "mws", "m", "gc"};

bool is_whisper_engine(PyObject* lowered) {
    for (const char* name : kWhisperEngines) {
        if (PyUnicode_CompareWithASCIIString(lowered, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int whisper_gate_opens(PyObject* engine, bool clean_whisper) {
    if (!clean_whisper || engine == Py_None || PyUnicode_GET_LENGTH(engine) == 0) {
        return 0;
    }
    if (PyUnicode_IS_ASCII(engine)) {
        // str.lower folds exactly A-Z in ASCII text.
        const Py_ssize_t n = PyUnicode_GET_LENGTH(engine);
        const Py_UCS1* chars = PyUnicode_1BYTE_DATA(engine);
        for (const char* name : kWhisperEngines) {
            Py_ssize_t k = 0;
            while (k < n && name[k] != '\0' && Py_TOLOWER(chars[k]) == name[k]) {
                ++k;
            }
            if (k == n && name[k] == '\0') {
                return 1;
            }
        }
        return 0;
    }
    Ref lowered = Ref::steal(PyObject_CallMethodNoArgs(engine, constants.lower));
    if (!lowered) {
        return -1;
    }
    return is_whisper_engine(lowered.get()) ? 1 : 0;
}

Ref text_after_whisper_gate(PyObject* text, PyObject* engine, bool clean_whisper,
                            PyObject* globals) {
    const int opens = whisper_gate_opens(engine, clean_whisper);
    if (opens < 0) {
        return Ref{};
    }
    if (opens == 0) {
        return Ref::borrow(text);
    }
    return Ref::steal(clean_whisper_text(text, globals));
}

}  // namespace dictation_text
