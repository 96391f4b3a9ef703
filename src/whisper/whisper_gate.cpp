#include "whisper/whisper_gate.hpp"

#include <array>
#include <cstdint>

#include "whisper/clean_whisper_text.hpp"

namespace dictation_text {

namespace {

constexpr std::array<const char*, 5> kWhisperEngines = {"whisper", "w", "mws", "m", "gc"};

constexpr int kLongestName = 7;

constexpr int length_of(const char* name) {
    int length = 0;
    while (name[length] != '\0') {
        ++length;
    }
    return length;
}

constexpr bool names_fit_a_word() {
    for (const char* name : kWhisperEngines) {
        if (length_of(name) == 0 || length_of(name) > kLongestName) {
            return false;
        }
    }
    return true;
}
static_assert(names_fit_a_word());

// A name packed into a word: byte k for character k, the length in the top byte (so that a
// name and the name followed by NUL differ).
constexpr int kLengthShift = 56;
constexpr std::array<std::uint64_t, kWhisperEngines.size()> kPackedNames = [] {
    std::array<std::uint64_t, kWhisperEngines.size()> words{};
    for (size_t k = 0; k < kWhisperEngines.size(); ++k) {
        const char* name = kWhisperEngines[k];
        const int length = length_of(name);
        words[k] = std::uint64_t{static_cast<unsigned>(length)} << kLengthShift;
        for (int c = 0; c < length; ++c) {
            words[k] |= std::uint64_t{static_cast<unsigned char>(name[c])} << (8 * c);
        }
    }
    return words;
}();

// Bit n set when some name has n characters: most engines that are no name ("google") are
// told apart by their length alone.
constexpr unsigned kNameLengths = [] {
    unsigned lengths = 0;
    for (const char* name : kWhisperEngines) {
        lengths |= 1u << length_of(name);
    }
    return lengths;
}();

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
    // An ASCII engine of a length that some name has, lower-cased (str.lower folds exactly A-Z
    // in ASCII text) and packed into a word as the names are, is compared with each of them.
    const Py_ssize_t n = PyUnicode_GET_LENGTH(engine);
    if (n > kLongestName || ((kNameLengths >> n) & 1u) == 0) {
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
