// The tables of one kind kept between calls: one cache for each kind of table, made at its
// first use and told from then on of the changes of the dicts that it relies on.
#pragma once

#include <memory>

#include "reuse/configuration_cache.hpp"
#include "reuse/dict_watch.hpp"

namespace dictation_text {

// Throws std::bad_alloc when a first use cannot make the cache; a later use tries again.
template <class Table>
ConfigurationCache<Table>& kept_tables() {
    // Never freed: it is emptied at interpreter exit and must not release objects after it.
    static ConfigurationCache<Table>* const cache = [] {
        auto made = std::make_unique<ConfigurationCache<Table>>();
        made->set_told_of_changes(listen_to_dicts(made.get()));
        return made.release();
    }();
    return *cache;
}

}  // namespace dictation_text
