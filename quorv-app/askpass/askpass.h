#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::app {

/// What the helper asks the editor for.
enum class AskKind : std::uint8_t {
    Text = 0,
    Confirm = 1,
    Credential = 2,
};

/// Asks the editor listening on `socket_path` once: the kind byte, the text with its length,
/// then the reply. None when the user gave no answer. The server must run as the same user.
Result<std::optional<std::string>> ask_editor(const std::string& socket_path, AskKind kind,
                                              std::string_view text);

/// The askpass helper: prints the answer to `prompt` and a line feed. Exit status 0 on an
/// answer or when nothing is to be asked, 1 otherwise.
int run_askpass(const std::string& socket_path, std::string_view prompt,
                std::string_view prompt_kind);

/// The git credential helper for `operation`; always exit status 0.
int run_git_credential(const std::string& socket_path, std::string_view operation);

} // namespace quorv::app
