// What the body of process_text makes at module initialisation.
#pragma once

namespace dictation_text {

// The cache of its tables, told of the changes of the dicts they were built from. -1 with
// an exception set on failure.
int init_text();

}  // namespace dictation_text
