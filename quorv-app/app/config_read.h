#pragma once

#include "quorv-config/config/config.h"

namespace quorv::app {

/// A configuration read that resolves language names to the built-in languages.
config::ConfigReadContext builtin_config_read_context();

} // namespace quorv::app
