// What the body of parse_text_to_actions makes at module initialisation.
#pragma once

namespace dictation_text {

// The cache of its tables, told of the changes of the dicts they were built from. -1 with
// an exception set on failure.
int init_actions();

}  // namespace dictation_text
