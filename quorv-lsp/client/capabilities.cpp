/*
 * Turns the JSON result of an initialize request into a ServerCapabilities value.
 * parse_server_capabilities first finds the capabilities object and settles the position encoding,
 * the two things that can reject the whole result. From then on a missing or mistyped member only
 * leaves its feature off or its list empty. Lookups pass absent values along, so details nested in
 * a provider can be read without checking each level.
 */
#include "quorv-lsp/client/capabilities.h"

#include "quorv-lsp/client/values.h"

namespace quorv::lsp {
namespace {

// A list that the server got wrong counts as empty.
std::vector<std::string> string_list_or_empty(std::optional<LspJson> value)
{
    if (!value)
        return {};
    // One bad element empties the whole list: [".", 1] gives no strings, not just ".".
    return decode_string_list(*value).value_or(std::vector<std::string>());
}

std::optional<LspJson> member_of(std::optional<LspJson> object, std::string_view key)
{
    if (!object)
        return std::nullopt;
    return json_object_get(*object, key);
}

// The member is either a bare number or an object with change, openClose and save, and both forms
// are read here.
void read_sync(LspJson caps, ServerCapabilities& out)
{
    // A missing member is read as a bare 0, which ends as no synchronisation at all.
    LspJson sync = json_object_get(caps, "textDocumentSync").value_or(LspJson{"0"});
    std::optional<LspJson> change = json_object_get(sync, "change");
    // Only numbers count: {"change":"2"} reads as 0 and gives None, as does an object without
    // change.
    switch (json_read_u8(change ? *change : sync).value_or(0)) {
    case 1:
        out.sync_change = SyncChange::Full;
        break;
    case 2:
        out.sync_change = SyncChange::Incremental;
        break;
    default:
        out.sync_change = SyncChange::None;
    }
    if (json_literal_true(json_object_get(sync, "openClose"))) {
        out.sync_open_close = true;
    } else {
        std::optional<std::uint8_t> bare = json_read_u8(sync);
        // A bare 1 or 2 implies open and close messages, while an object must say so itself:
        // {"change":1} leaves this false.
        out.sync_open_close = bare && (*bare == 1 || *bare == 2);
    }
    // Plain true means didSave without the text, hence false. When save is missing or false,
    // sync_save stays absent.
    std::optional<LspJson> save = json_object_get(sync, "save");
    if (json_literal_true(save))
        out.sync_save = false;
    else if (save && save->is_object())
        out.sync_save = json_literal_true(json_object_get(*save, "includeText"));
}

void read_semantic_tokens(LspJson caps, ServerCapabilities& out)
{
    std::optional<LspJson> provider = json_object_get(caps, "semanticTokensProvider");
    std::optional<LspJson> legend = member_of(provider, "legend");
    // Token data refers to the legend by index, so without a legend all the token flags stay off,
    // even when the server says "full":true.
    if (!legend)
        return;
    out.semantic_tokens_legend =
        SemanticTokensLegend{string_list_or_empty(json_object_get(*legend, "tokenTypes")),
                             string_list_or_empty(json_object_get(*legend, "tokenModifiers"))};
    std::optional<LspJson> full = member_of(provider, "full");
    out.semantic_tokens_full = json_supported(full);
    // {"full":{"delta":true}} turns on both flags, while {"full":true} turns on only the full one.
    out.semantic_tokens_full_delta = json_literal_true(member_of(full, "delta"));
    out.semantic_tokens_range = json_supported(member_of(provider, "range"));
}

} // namespace

std::optional<ServerCapabilities> parse_server_capabilities(LspJson result)
{
    std::optional<LspJson> found = json_object_get(result, "capabilities");
    if (!found || !found->is_object())
        return std::nullopt;
    LspJson caps = *found;
    ServerCapabilities out;
    // A missing or non-string encoding keeps the utf-16 default. The comparison is on raw JSON
    // text, so the quotes are part of it.
    std::optional<LspJson> encoding = json_object_get(caps, "positionEncoding");
    if (encoding && encoding->is_string()) {
        if (encoding->text == "\"utf-32\"")
            out.position_encoding = PositionEncoding::Utf32;
        else if (encoding->text != "\"utf-16\"")
            return std::nullopt;
    }
    read_sync(caps, out);
    auto flag = [&](std::string_view key) {
        return json_supported(json_object_get(caps, key));
    };
    out.document_formatting = flag("documentFormattingProvider");
    out.document_range_formatting = flag("documentRangeFormattingProvider");
    out.document_symbol = flag("documentSymbolProvider");
    out.rename = flag("renameProvider");
    out.document_highlight = flag("documentHighlightProvider");
    out.code_action = flag("codeActionProvider");
    out.execute_command = flag("executeCommandProvider");
    out.hover = flag("hoverProvider");
    out.definition = flag("definitionProvider");
    out.references = flag("referencesProvider");
    // renameProvider may also be plain true; rename is then on and prepare_rename stays off.
    out.prepare_rename =
        json_literal_true(member_of(json_object_get(caps, "renameProvider"), "prepareProvider"));
    out.code_action_resolve = json_literal_true(
        member_of(json_object_get(caps, "codeActionProvider"), "resolveProvider"));
    out.execute_commands = string_list_or_empty(
        member_of(json_object_get(caps, "executeCommandProvider"), "commands"));

    std::optional<LspJson> signature = json_object_get(caps, "signatureHelpProvider");
    // Only an object counts here: {} gives a capability with empty lists, plain true gives none.
    if (signature && signature->is_object())
        out.signature_help = SignatureHelpCapability{
            string_list_or_empty(json_object_get(*signature, "triggerCharacters")),
            string_list_or_empty(json_object_get(*signature, "retriggerCharacters"))};

    std::optional<LspJson> hints = json_object_get(caps, "inlayHintProvider");
    // Support and resolving share one optional: plain true stores false, meaning hints without
    // resolve.
    if (json_supported(hints))
        out.inline_hints = json_literal_true(member_of(hints, "resolveProvider"));

    read_semantic_tokens(caps, out);

    std::optional<LspJson> completion = json_object_get(caps, "completionProvider");
    if (completion && completion->is_object())
        out.completion = CompletionCapability{
            string_list_or_empty(json_object_get(*completion, "triggerCharacters")),
            json_literal_true(json_object_get(*completion, "resolveProvider"))};
    return out;
}

} // namespace quorv::lsp
