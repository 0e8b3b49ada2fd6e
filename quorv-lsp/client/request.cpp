/*
 * Builds request values and maps each one to the protocol method it is sent with. The constructors
 * fill only the fields their kind needs and leave the rest at their defaults; the method is then
 * chosen from the kind, and for formatting and full semantic tokens also from whether an optional
 * field is set.
 */
#include "quorv-lsp/client/request.h"

namespace quorv::lsp {

LspRequest LspRequest::at(LspRequestKind kind, LspPosition position)
{
    LspRequest request;
    request.kind = kind;
    request.position = position;
    return request;
}

// The trigger character goes into the shared text field, which other kinds use for other things;
// it stays empty when no character is given.
LspRequest LspRequest::completion(LspPosition position, CompletionTrigger trigger,
                                  std::optional<std::string> character)
{
    LspRequest request = at(LspRequestKind::Completion, position);
    request.completion_trigger = trigger;
    request.text = std::move(character);
    return request;
}

// Concerns the whole document, so the position keeps its default.
LspRequest LspRequest::document_symbols()
{
    LspRequest request;
    request.kind = LspRequestKind::DocumentSymbol;
    return request;
}

// The returned views point at string literals and stay valid after the request is gone.
std::string_view lsp_request_method(const LspRequest& request)
{
    switch (request.kind) {
    case LspRequestKind::Formatting:
        // A range narrows formatting to a part of the document; without one the whole document is
        // formatted.
        return request.range ? "textDocument/rangeFormatting" : "textDocument/formatting";
    case LspRequestKind::DocumentSymbol:
        return "textDocument/documentSymbol";
    case LspRequestKind::PrepareRename:
        return "textDocument/prepareRename";
    case LspRequestKind::DocumentHighlight:
        return "textDocument/documentHighlight";
    case LspRequestKind::Rename:
        return "textDocument/rename";
    case LspRequestKind::CodeAction:
        return "textDocument/codeAction";
    case LspRequestKind::CodeActionResolve:
        return "codeAction/resolve";
    // Both kinds travel as the same method, so the method name alone can't tell their answers
    // apart; the kind has to be kept for that.
    case LspRequestKind::ExecuteCommand:
    case LspRequestKind::TsserverRequest:
        return "workspace/executeCommand";
    case LspRequestKind::SignatureHelp:
        return "textDocument/signatureHelp";
    case LspRequestKind::SemanticTokensFull:
        // Here text holds the previous result id. With one the server is asked for changes since
        // that result, without one for the full set.
        return request.text ? "textDocument/semanticTokens/full/delta"
                            : "textDocument/semanticTokens/full";
    case LspRequestKind::SemanticTokensRange:
        return "textDocument/semanticTokens/range";
    case LspRequestKind::InlineHints:
        return "textDocument/inlayHint";
    case LspRequestKind::InlineHintResolve:
        return "inlayHint/resolve";
    case LspRequestKind::Hover:
        return "textDocument/hover";
    case LspRequestKind::Definition:
        return "textDocument/definition";
    case LspRequestKind::References:
        return "textDocument/references";
    case LspRequestKind::Completion:
        return "textDocument/completion";
    case LspRequestKind::CompletionItemResolve:
        return "completionItem/resolve";
    }
    // Reached only by a value outside the enumerators; the result is then an empty view.
    return {};
}

} // namespace quorv::lsp
