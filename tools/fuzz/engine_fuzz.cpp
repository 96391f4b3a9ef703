// libFuzzer target: the matching engine (src/scan) against the plain reference matcher of
// references/engine on the cases that the input decodes to (case_generator.hpp there): a text
// of one string kind, its lower-cased copy and offsets, phrases, and how the engine reads the
// text. Every scan path must find what the reference finds; a difference is printed and
// aborts, and libFuzzer keeps the input. Built with Clang, AddressSanitizer and
// UndefinedBehaviorSanitizer by tools/fuzz/run.sh (make fuzz).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/case_generator.hpp"
#include "engine/engine_case.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace dictation_text::engine_check;
    ByteChoices choices(data, size);
    const Case c = make_case(choices);
    if (const auto difference = first_difference(c)) {
        std::fputs(difference->c_str(), stderr);
        std::abort();
    }
    return 0;
}
