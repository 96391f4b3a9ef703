/*
 * Creates the replacement callable's type and passes its result on.
 */
#include "whisper/init.hpp"

#include "whisper/sentence_break_callable.hpp"

namespace dictation_text {

int init_whisper() {
    return init_sentence_break_callable_type();
}

}  // namespace dictation_text
