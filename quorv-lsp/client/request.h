#pragma once

#include "quorv-lsp/client/values.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorv::lsp {

/// The kinds of request the client sends; the number travels with the pending entry and says
/// how the answer is read.
enum class LspRequestKind : std::uint8_t {
    Formatting = 0,
    DocumentSymbol = 1,
    PrepareRename = 2,
    DocumentHighlight = 3,
    Rename = 4,
    CodeAction = 5,
    CodeActionResolve = 6,
    ExecuteCommand = 7,
    SignatureHelp = 8,
    SemanticTokensFull = 9,
    SemanticTokensRange = 10,
    TsserverRequest = 11,
    InlineHints = 12,
    InlineHintResolve = 13,
    Hover = 14,
    Definition = 15,
    References = 16,
    Completion = 17,
    CompletionItemResolve = 18,
};

enum class DiagnosticSeverity : std::uint8_t {
    Error = 1,
    Warning = 2,
    Information = 3,
    Hint = 4,
};

/// One problem a server reported for a file.
struct LspDiagnostic {
    LspRange range;
    std::string message;
    std::optional<std::string> source;
    std::optional<std::string> code;
    std::optional<DiagnosticSeverity> severity;
    bool unnecessary = false;
    bool deprecated = false;

    friend bool operator==(const LspDiagnostic&, const LspDiagnostic&) = default;
};

/// Why completion was asked for.
enum class CompletionTrigger : std::uint8_t {
    Invoked = 1,
    Character = 2,
    IncompleteList = 3,
};

/// One request. Positions and ranges are already in the server's encoding; each kind reads
/// only its own fields (see the constructors).
struct LspRequest {
    LspRequestKind kind = LspRequestKind::Hover;
    LspPosition position;
    std::optional<LspRange> range;
    std::uint64_t tab_size = 4;
    bool insert_spaces = true;
    bool include_declaration = false;
    bool is_retrigger = false;
    CompletionTrigger completion_trigger = CompletionTrigger::Invoked;
    /// The trigger character, the new name, the command, the tsserver command or the previous
    /// semantic-tokens result id, by kind.
    std::optional<std::string> text;
    /// Raw JSON: command arguments.
    std::optional<std::string> arguments;
    std::vector<LspDiagnostic> diagnostics;
    /// Raw JSON of an item received earlier (completion item, code action, inlay hint), sent back
    /// unchanged by the resolve requests.
    std::shared_ptr<const std::string> stored_json;
    /// The tsserver request's origin: its id as raw JSON and whether it came nested.
    std::string origin_id;
    bool origin_nested = false;

    static LspRequest at(LspRequestKind kind, LspPosition position);
    static LspRequest hover(LspPosition position) { return at(LspRequestKind::Hover, position); }
    static LspRequest completion(LspPosition position,
                                 CompletionTrigger trigger = CompletionTrigger::Invoked,
                                 std::optional<std::string> character = std::nullopt);
    static LspRequest document_symbols();
};

/// The protocol method a request is sent with.
std::string_view lsp_request_method(const LspRequest& request);

} // namespace quorv::lsp
