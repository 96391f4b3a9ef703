#include "common/init.hpp"

#include "common/constants.hpp"

namespace dictation_text {

int init_common() {
    return init_constants();
}

}  // namespace dictation_text
