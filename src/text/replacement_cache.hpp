// The tables of _do_replacements kept from earlier calls, by mapping.
#pragma once

#include "shared/configuration_cache.hpp"
#include "text/replacement_table.hpp"

namespace dictation_text {

// Made at its first use, at module initialisation; throws std::bad_alloc.
ConfigurationCache<ReplacementTable>& replacement_cache();

}  // namespace dictation_text
