#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-core/result.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// A row of the built-in language-server table, as command resolution reads it. The table
/// itself belongs to the language-server client, which passes it in.
struct LspServerEntry {
    std::string program;
    std::vector<std::string> arguments;
    /// Language ids the server serves.
    std::vector<std::string> languages;
    /// May be picked for its languages without any configuration.
    bool primary = false;
};

/// A program and its arguments, ready to start.
struct LspCommand {
    std::string program;
    std::vector<std::string> arguments;

    friend bool operator==(const LspCommand&, const LspCommand&) = default;
};

/// A local resolution, with the table row the command corresponds to, if any.
struct LspLocalCommand {
    LspCommand command;
    const LspServerEntry* builtin = nullptr;
};

/// Commands that cannot be found fail with kind not found or invalid input (a
/// `backend::IoErrorKind`) and the message "lsp-missing", "lsp-command-not-found",
/// "lsp-command-invalid" with the splitter's message nested as `error`, "lsp-command-empty",
/// "lsp-command-relative" or "lsp-unavailable".

/// Splits a configured command line (a leading "~/" takes the editor's `HOME`) and refuses an
/// empty one and a relative program path.
Result<LspCommand> lsp_parse_command(std::string_view text);

/// The first executable `name` in the absolute directories of the environment's `PATH`; a
/// hit the executables index does not know makes the index be rebuilt.
std::optional<std::string> find_executable_in_path(ShellEnvironment& env, std::string_view name);

/// The row serving `language` whose command text equals the trimmed configured text.
const LspServerEntry* builtin_server_lookup(std::span<const LspServerEntry> table,
                                            std::string_view language, std::string_view configured);

/// Resolves the configured command, or else the first installed primary server of the table
/// for the language, on this machine. Blocks on the file system.
Result<LspLocalCommand> lsp_resolve_local_command(ShellEnvironment& env, std::string_view language,
                                                  const std::optional<std::string>& configured,
                                                  std::span<const LspServerEntry> table);

/// The command for a server of `language` in the workspace at `root`: resolved locally for a
/// local root, asked of the host for a remote one. Blocks on the file system and the host:
/// never call it on the event-loop thread.
Result<LspCommand> lsp_resolve_server_command(ShellEnvironment& env, std::string_view language,
                                              const std::string& root,
                                              const std::optional<std::string>& configured,
                                              std::span<const LspServerEntry> table);

} // namespace quorv::editor
