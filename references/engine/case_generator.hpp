// Random cases for the engine's differential tests and its fuzz target, from a source of
// choices: a fixed-start random sequence in the tests, the fuzzer's input bytes in the fuzz
// target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_case.hpp"

namespace dictation_text::engine_check {

class Choices {
public:
    virtual ~Choices() = default;
    // A number in [0, n); n >= 1.
    virtual std::uint32_t below(std::uint32_t n) = 0;
    bool one_in(std::uint32_t n) { return below(n) == 0; }
};

// A splitmix64 sequence from `start`: the same cases on every run and every platform.
class RandomChoices final : public Choices {
public:
    explicit RandomChoices(std::uint64_t start) : state_(start) {}
    std::uint32_t below(std::uint32_t n) override;

private:
    std::uint64_t state_;
};

// Numbers read from a fuzzer's input, one byte each (two for n > 256); 0 once it is used up.
class ByteChoices final : public Choices {
public:
    ByteChoices(const std::uint8_t* data, size_t size) : data_(data), left_(size) {}
    std::uint32_t below(std::uint32_t n) override;

private:
    std::uint32_t next_byte();
    const std::uint8_t* data_;
    size_t left_;
};

// A case whose text is of one string kind (ASCII, Latin-1, the BMP, beyond it) over a small
// alphabet, so that matches are frequent, from empty to a few hundred code points (the ASCII
// scan's blocks of 16 and their tail); up to a dozen phrases, now and then a few hundred: cut
// from the copy, drawn from the copy's alphabet, extending or cutting an earlier one (shared
// prefixes), repeating an earlier form (SameForm), ASCII ones often spelt in capitals; and a
// random reading of the text (unit sizes, ASCII read in blocks or not, offsets that coincide).
Case make_case(Choices& choices);

}  // namespace dictation_text::engine_check
