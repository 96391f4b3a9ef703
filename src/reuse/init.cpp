/*
 * Starts the dict watcher; repeating the call while it runs changes nothing.
 */
#include "reuse/init.hpp"

#include "reuse/dict_watch.hpp"

namespace dictation_text {

void init_reuse() {
    start_dict_watch();
}

}  // namespace dictation_text
