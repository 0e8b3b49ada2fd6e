#pragma once

#include "quorv-lsp/client/json.h"
#include "quorv-lsp/client/positions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv::lsp {

enum class SyncChange : std::uint8_t {
    None,
    Full,
    Incremental,
};

struct SignatureHelpCapability {
    std::vector<std::string> trigger_characters;
    std::vector<std::string> retrigger_characters;

    friend bool operator==(const SignatureHelpCapability&,
                           const SignatureHelpCapability&) = default;
};

struct SemanticTokensLegend {
    std::vector<std::string> token_types;
    std::vector<std::string> token_modifiers;

    friend bool operator==(const SemanticTokensLegend&, const SemanticTokensLegend&) = default;
};

struct CompletionCapability {
    std::vector<std::string> trigger_characters;
    bool resolve = false;

    friend bool operator==(const CompletionCapability&, const CompletionCapability&) = default;
};

/// What a server said it can do, read once from its initialize result.
struct ServerCapabilities {
    PositionEncoding position_encoding = PositionEncoding::Utf16;
    SyncChange sync_change = SyncChange::None;
    bool sync_open_close = false;
    /// Absent: no didSave; present: didSave, with the text when true.
    std::optional<bool> sync_save;
    bool document_formatting = false;
    bool document_range_formatting = false;
    bool document_symbol = false;
    bool rename = false;
    bool prepare_rename = false;
    bool document_highlight = false;
    bool code_action = false;
    bool code_action_resolve = false;
    bool execute_command = false;
    /// The commands the server declared: only these are ever sent to it.
    std::vector<std::string> execute_commands;
    std::optional<SignatureHelpCapability> signature_help;
    /// Absent: no inlay hints; present: whether they can be resolved.
    std::optional<bool> inline_hints;
    std::optional<SemanticTokensLegend> semantic_tokens_legend;
    bool semantic_tokens_full = false;
    bool semantic_tokens_full_delta = false;
    bool semantic_tokens_range = false;
    bool hover = false;
    bool definition = false;
    bool references = false;
    std::optional<CompletionCapability> completion;

    friend bool operator==(const ServerCapabilities&, const ServerCapabilities&) = default;
};

/// Reads the `result` of an initialize response; none when `capabilities` is missing or not an
/// object, or the server chose an encoding other than utf-16 and utf-32.
std::optional<ServerCapabilities> parse_server_capabilities(LspJson result);

} // namespace quorv::lsp
