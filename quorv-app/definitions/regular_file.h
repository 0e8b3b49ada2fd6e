#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorv::app {

/// The bytes of a local regular file of at most `cap` bytes; none for anything else. The file
/// is opened without blocking and checked on its descriptor, so a FIFO or a device named by a
/// path never stalls the caller and never feeds it endless bytes. Runs on a job.
std::optional<std::string> read_regular_file(const std::string& path, std::uint64_t cap);

} // namespace quorv::app
