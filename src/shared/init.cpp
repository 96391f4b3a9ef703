/*
 * Fills the lower-case table that lowering reads, and returns 0.
 */
#include "shared/init.hpp"

#include "shared/lower_case.hpp"

namespace dictation_text {

int init_shared() {
    init_lower_case_table();
    return 0;
}

}  // namespace dictation_text
