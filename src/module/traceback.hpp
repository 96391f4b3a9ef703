// Traceback entries for the module's own functions.
#pragma once

namespace dictation_text {

// Adds a frame "function_name" in file "dictation_text" at `line` to the traceback of the
// pending exception. If the frame cannot be made, the pending exception is left as it was.
void add_traceback_entry(const char* function_name, int line);

}  // namespace dictation_text
