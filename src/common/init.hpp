// What the common layer makes at module initialisation.
#pragma once

namespace dictation_text {

// The constant objects, and the switch for threads ended at exit. -1 with an exception set on failure.
int init_common();

}  // namespace dictation_text
