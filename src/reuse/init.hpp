// What reuse makes at module initialisation.
#pragma once

namespace dictation_text {

// The dict watcher that tells the caches of the changes of the dicts their tables were built
// from. Cannot fail: when the interpreter cannot watch dicts, nothing is kept.
void init_reuse();

}  // namespace dictation_text
