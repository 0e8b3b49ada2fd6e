#pragma once

#include "quorv-core/result.h"

#include <functional>
#include <string>

namespace quorv::editor {

/// Writes one line to standard error: the message formatted by the function the application
/// installed (the text of its bundles in the interface language), else the message's id and
/// arguments as they are. Callable from any thread.
void write_stderr_line(const Failure& line);

/// Installs the formatter of `write_stderr_line`; called once at start-up.
void set_stderr_line_formatter(std::function<std::string(const Failure&)> format);

} // namespace quorv::editor
