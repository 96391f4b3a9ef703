#include "common/init.hpp"

#include "common/constants.hpp"
#include "common/thread_end.hpp"

namespace dictation_text {

int init_common() {
    return init_constants() < 0 || init_thread_end() < 0 ? -1 : 0;
}

}  // namespace dictation_text
