#include "whisper/whisper_gate.hpp"

#include <array>
#include <cstdint>

#include "whisper/clean_whisper_text.hpp"

namespace dictation_text {

namespace {

constexpr std::array<const char*, 5> kWhisperEngines = {"whisper", "w", "mws", "m", "gc"};

// A name of at most 7 characters packed into a word: byte k for character k, the length in
// the top byte (so that a name and the name followed by NUL differ).
constexpr int kLengthShift = 56;
constexpr std::uint64_t packed(const char* name) {
    std::uint64_t word = 0;
    int k = 0;
    for (; name[k] != '\0'; ++k) {
        word |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
    }
    return word | std::uint64_t{static_cast<unsigned>(k)} << kLengthShift;
}
constexpr std::array<std::uint64_t, kWhisperEngines.size()> kPackedNames = [] {
    std::array<std::uint64_t, kWhisperEngines.size()> words{};
    for (size_t k = 0; k < kWhisperEngines.size(); ++k) {
        words[k] = packed(kWhisperEngines[k]);
    }
    return words;
}();
constexpr bool names_fit_a_word() {
    for (const char* name : kWhisperEngines) {
        int length = 0;
        while (name[length] != '\0') {
            ++length;
        }
        if (length == 0 || length > 7) {
            return false;
        }
    }
    return true;
}
static_assert(names_fit_a_word());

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
    if (!clean_whisper || engine == Py_None || !PyUnicode_IS_ASCII(engine)) {
        return false;
    }
    // The longest name has 7 characters: an ASCII engine of 1 to 7, lower-cased (str.lower
    // folds exactly A-Z in ASCII text), packed into a word as the names are, is compared with
    // each of them.
    const Py_ssize_t n = PyUnicode_GET_LENGTH(engine);
    if (n == 0 || n > 7) {
        return false;
    }
    const Py_UCS1* chars = PyUnicode_1BYTE_DATA(engine);
    std::uint64_t word = std::uint64_t{static_cast<std::uint64_t>(n)} << kLengthShift;
    for (Py_ssize_t k = 0; k < n; ++k) {
        word |= std::uint64_t{static_cast<std::uint8_t>(Py_TOLOWER(chars[k]))} << (8 * k);
    }
    for (const std::uint64_t name : kPackedNames) {
        if (word == name) {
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
