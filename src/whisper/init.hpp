// What the Whisper clean-up makes at module initialisation.
#pragma once

namespace dictation_text {

// The type of the clean-up's replacement callable. -1 with an exception set on failure.
int init_whisper();

}  // namespace dictation_text
