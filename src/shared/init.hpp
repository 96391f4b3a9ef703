// What the layer shared by both bodies makes at module initialisation.
#pragma once

namespace dictation_text {

// The table of native lower cases. Cannot fail.
int init_shared();

}  // namespace dictation_text
