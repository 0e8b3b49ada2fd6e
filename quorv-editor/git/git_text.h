#pragma once

#include "quorv-core/result.h"

#include <functional>
#include <string>

namespace quorv::editor {

/// The text of a message that git's layer writes into texts of its own (the git output log,
/// the findings of a trust report): the formatter the application installed (its bundles in
/// the interface language), else the message's id and arguments as they are. Any thread.
std::string git_message_text(const Failure& message);

/// Installs the formatter of `git_message_text`; called once at start-up (and by tests).
void git_set_message_formatter(std::function<std::string(const Failure&)> format);

} // namespace quorv::editor
