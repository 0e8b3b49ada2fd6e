#pragma once

#include "quorv-core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// Splits a command line into words with shell-like quoting: white space separates words;
/// single quotes group literally; double quotes group, and inside them a backslash escapes a
/// backslash or a double quote; a quoted run joins the word it touches (two quotes alone make
/// an empty word); a word starting "~/" gets `home` in place of the tilde when given. An
/// unclosed quote fails with "format-command-unclosed-single-quote" or
/// "format-command-unclosed-double-quote".
Result<std::vector<std::string>> command_words_split(std::string_view line,
                                                     const std::optional<std::string>& home);

} // namespace quorv::editor
