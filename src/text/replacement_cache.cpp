#include "text/replacement_cache.hpp"

namespace dictation_text {

ConfigurationCache<ReplacementTable>& replacement_cache() {
    // Never freed: it is emptied at interpreter exit and must not release objects after it.
    static auto* cache = new ConfigurationCache<ReplacementTable>();
    return *cache;
}

}  // namespace dictation_text
