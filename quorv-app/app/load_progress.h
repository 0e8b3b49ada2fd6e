#pragma once

#include <cstdint>
#include <optional>

namespace quorv::app {

struct DocumentLoads;

/// How far the load in flight for the document has read, from 0 to 1; none without a load or
/// before its size is known. The loader advances the counters on its own thread.
std::optional<float> doc_load_progress(const DocumentLoads& loads, std::uint64_t document);

} // namespace quorv::app
