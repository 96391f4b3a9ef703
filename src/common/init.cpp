#include "common/init.hpp"

#include "common/constants.hpp"
#include "common/dict_watch.hpp"

namespace dictation_text {

int init_common() {
    if (init_constants() < 0) {
        return -1;
    }
    start_dict_watch();
    return 0;
}

}  // namespace dictation_text
