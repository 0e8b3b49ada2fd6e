#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::backend {

/// A program to run: on the host through the server program (working directory, standard
/// input, output limit and option bytes travel with it), or locally (ssh itself: program,
/// arguments and the environment entries set on top of this process's own).
struct ProcessCommand {
    /// A cap on the bytes of standard output plus standard error.
    std::optional<std::uint64_t> output_limit;
    std::string program;
    std::string working_directory;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    /// Bytes given to the process's standard input.
    std::string standard_input;
    /// Carried to the host unchanged; a streamed start sets the first to 0 and the second to 1.
    std::array<std::uint8_t, 3> options{};
};

} // namespace quorv::backend
