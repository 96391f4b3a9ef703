/*
 * Makes the constants, then the thread-end switch, stopping at the first failure.
 */
#include "common/init.hpp"

#include "common/constants.hpp"
#include "common/thread_end.hpp"

namespace dictation_text {

int init_common() {
    if (init_constants() < 0) {
        return -1;
    }
    return init_thread_end();
}

}  // namespace dictation_text
