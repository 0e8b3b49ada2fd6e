/*
 * Turns the byte counters of a document's running load into a fraction, looked up by document id.
 */
#include "quorv-app/app/load_progress.h"

#include "quorv-app/app/document_load.h"
#include "quorv-editor/load/load_progress.h"

#include <algorithm>

namespace quorv::app {

std::optional<float> doc_load_progress(const DocumentLoads& loads, std::uint64_t document)
{
    const auto found = loads.in_flight.find(document);
    if (found == loads.in_flight.end() || !found->second.progress)
        return std::nullopt;
    const std::uint64_t total = found->second.progress->bytes_total.load(std::memory_order_relaxed);
    if (total == 0)
        return std::nullopt;
    const std::uint64_t done = found->second.progress->bytes_done.load(std::memory_order_relaxed);
    // The counters are read one after the other without ordering, so the clamp bounds the
    // quotient; 3 of 4 bytes gives 0.75.
    return std::clamp(static_cast<float>(static_cast<double>(done) / static_cast<double>(total)),
                      0.0F, 1.0F);
}

} // namespace quorv::app
