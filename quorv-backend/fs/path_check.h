#pragma once

#include "quorv-backend/io_error.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system takes paths, link texts and program arguments as C strings, which end at the first
// NUL byte: a path holding one would silently name a shorter path than the caller meant (and
// "proj\0/build" would remove "proj"). Every local operation and every server request checks its
// texts here before they reach the system.

namespace quorv::backend {

/// Kind invalid input when `text` holds a NUL byte.
IoResult<void> check_no_nul(std::string_view text);

/// The same for every argument and every environment name and value of a program to run.
IoResult<void> check_no_nul(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env);

} // namespace quorv::backend
