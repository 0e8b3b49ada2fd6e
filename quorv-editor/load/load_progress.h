#pragma once

#include "quorv-core/cancel_token.h"

#include <atomic>
#include <cstdint>

namespace quorv::editor {

/// Progress of one load, shared with whoever shows it or cancels it.
struct LoadProgress {
    std::atomic<std::uint64_t> bytes_done{0};
    std::atomic<std::uint64_t> bytes_total{0};
    /// Cancelled by the owner; the next read of the load fails.
    CancelToken cancel;
};

} // namespace quorv::editor
