// The action tables of parse_text_to_actions kept from earlier calls, by mapping and command
// list.
#pragma once

#include "actions/action_table.hpp"
#include "shared/configuration_cache.hpp"

namespace dictation_text {

// Made at its first use, at module initialisation; throws std::bad_alloc.
ConfigurationCache<ActionTable>& action_cache();

}  // namespace dictation_text
