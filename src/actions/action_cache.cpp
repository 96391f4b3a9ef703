#include "actions/action_cache.hpp"

namespace dictation_text {

ConfigurationCache<ActionTable>& action_cache() {
    // Never freed: it is emptied at interpreter exit and must not release objects after it.
    static auto* cache = new ConfigurationCache<ActionTable>();
    return *cache;
}

}  // namespace dictation_text
