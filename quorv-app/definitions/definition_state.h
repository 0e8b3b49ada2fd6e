#pragma once

#include "quorv-core/units.h"

#include <cstdint>
#include <optional>

namespace quorv::app {

/// The window's running definition or usage search. Its result applies only while the same
/// document is active with the caret where the search started, and only for the newest search.
struct DefinitionWindowState {
    std::uint64_t generation = 0;
    /// (document, caret) when the running search started; none when none runs.
    std::optional<std::pair<std::uint64_t, CharIndex>> identity;
};

} // namespace quorv::app
