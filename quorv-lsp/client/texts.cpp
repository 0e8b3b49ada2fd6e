/*
 * Builds the JSON-RPC messages a language client sends by appending fixed fragments and values to
 * a string, without a JSON tree in between. The append functions extend a caller's buffer, while
 * the initialize request, the workspace folder object and the replies to server requests come back
 * as new strings. Fragments leave braces open for later ones to close, so the appends in a
 * function must keep their order and the closing braces must match. Text values are quoted and
 * escaped on the way in, while raw JSON, ids and method names are spliced in as given.
 */
#include "quorv-lsp/client/texts.h"

#include <filesystem>

namespace quorv::lsp {
namespace {

// Stops exactly where the boolean for dynamicRegistration belongs. lsp_initialize_text appends
// true or false there and then the tail, so file watching is the one capability that varies. The
// encodings stand in order of preference, with utf-32 ahead of utf-16, which the protocol makes
// mandatory.
constexpr std::string_view client_capabilities_head =
    R"(,"capabilities":{"general":{"positionEncodings":["utf-32","utf-16"]},)"
    R"("workspace":{"workspaceFolders":true,"configuration":true,"applyEdit":true,)"
    R"("workspaceEdit":{"documentChanges":true},)"
    R"("didChangeWatchedFiles":{"dynamicRegistration":)";

// Resumes inside didChangeWatchedFiles, and its last braces close capabilities, params and the
// whole message, so nothing may be appended after it. A capability listed here invites the server
// to use it: tag values 1 and 2, for example, are the two that append_diagnostic can send back.
constexpr std::string_view client_capabilities_tail =
    R"(,"relativePatternSupport":true},)"
    R"("semanticTokens":{"refreshSupport":true},"inlayHint":{"refreshSupport":true}},)"
    R"("window":{"workDoneProgress":true},)"
    R"("textDocument":{)"
    R"("publishDiagnostics":{"versionSupport":true,"tagSupport":{"valueSet":[1,2]}},)"
    R"("definition":{"linkSupport":true},)"
    R"("documentSymbol":{"hierarchicalDocumentSymbolSupport":true},)"
    R"("rename":{"prepareSupport":true},)"
    R"("documentHighlight":{},)"
    R"("signatureHelp":{"contextSupport":true,"signatureInformation":{)"
    R"("documentationFormat":["plaintext","markdown"],)"
    R"("parameterInformation":{"labelOffsetSupport":true},"activeParameterSupport":true}},)"
    R"("codeAction":{"isPreferredSupport":true,"disabledSupport":true,"dataSupport":true,)"
    R"("resolveSupport":{"properties":["edit"]},)"
    R"("codeActionLiteralSupport":{"codeActionKind":{"valueSet":["","quickfix","refactor",)"
    R"("refactor.extract","refactor.inline","refactor.rewrite","source",)"
    R"("source.organizeImports","source.fixAll"]}}},)"
    R"("semanticTokens":{"requests":{"range":true,"full":{"delta":true}},)"
    R"("tokenTypes":["namespace","type","class","enum","interface","struct",)"
    R"("typeParameter","parameter","variable","property","enumMember","event","function",)"
    R"("method","macro","keyword","modifier","comment","string","number","regexp",)"
    R"("operator","decorator"],)"
    R"("tokenModifiers":["declaration","definition","readonly","static","deprecated",)"
    R"("abstract","async","modification","documentation","defaultLibrary"],)"
    R"("formats":["relative"]},)"
    R"("hover":{"contentFormat":["markdown","plaintext"]},)"
    R"("inlayHint":{"resolveSupport":{"properties":["tooltip","label.tooltip",)"
    R"("label.location","textEdits"]}},)"
    R"("completion":{"contextSupport":true,"completionItem":{"insertReplaceSupport":true,)"
    R"("labelDetailsSupport":true,"documentationFormat":["markdown","plaintext"],)"
    R"("resolveSupport":{"properties":["documentation","detail","additionalTextEdits"]}}}}}}})";

// Takes unsigned values. A negative number converted to this type would wrap, -1 becoming
// 18446744073709551615, which is why ids and versions go through append_signed.
void append_number(std::string& out, std::uint64_t value)
{
    out.append(std::to_string(value));
}

void append_signed(std::string& out, std::int64_t value)
{
    out.append(std::to_string(value));
}

void append_bool(std::string& out, bool value)
{
    out.append(value ? "true" : "false");
}

// Closes textDocument but leaves params and the message open, so the caller can add members that
// start with a comma and must finish with two braces. The method is not escaped, so it has to be a
// plain name such as textDocument/hover.
void append_document_prefix(std::string& out, std::int32_t id, std::string_view method,
                            std::string_view uri)
{
    out.append(R"({"jsonrpc":"2.0","id":)");
    append_signed(out, id);
    out.append(R"(,"method":")");
    out.append(method);
    out.append(R"(","params":{"textDocument":{"uri":)");
    json_write_string(out, uri);
    out.push_back('}');
}

// The leading comma means this must follow another member, here the textDocument written by
// append_document_prefix.
void append_position_member(std::string& out, const LspPosition& position)
{
    out.append(R"(,"position":)");
    lsp_append_position(out, position);
}

// Range and message are written unconditionally, while an unset source, code or severity is left
// out rather than sent as null.
void append_diagnostic(std::string& out, const LspDiagnostic& diagnostic)
{
    out.append(R"({"range":)");
    lsp_append_range(out, diagnostic.range);
    out.append(R"(,"message":)");
    json_write_string(out, diagnostic.message);
    if (diagnostic.source) {
        out.append(R"(,"source":)");
        json_write_string(out, *diagnostic.source);
    }
    // The code is held as text and goes out quoted, so 42 is sent as "42".
    if (diagnostic.code) {
        out.append(R"(,"code":)");
        json_write_string(out, *diagnostic.code);
    }
    if (diagnostic.severity) {
        out.append(R"(,"severity":)");
        append_number(out, static_cast<std::uint64_t>(*diagnostic.severity));
    }
    // The protocol numbers the tags 1 for unnecessary and 2 for deprecated. Both flags give [1,2],
    // deprecated alone gives [2], and with neither the member is omitted. The comma depends on
    // both flags because it may only stand between two numbers.
    if (diagnostic.unnecessary || diagnostic.deprecated) {
        out.append(R"(,"tags":[)");
        if (diagnostic.unnecessary)
            out.push_back('1');
        if (diagnostic.unnecessary && diagnostic.deprecated)
            out.push_back(',');
        if (diagnostic.deprecated)
            out.push_back('2');
        out.push_back(']');
    }
    out.push_back('}');
}

// Requests that send a stored item back: the item's JSON is their whole params.
void append_resolve(std::string& out, std::int32_t id, std::string_view method,
                    const LspRequest& request)
{
    // Returning before the first append leaves the buffer as it was, instead of holding half a
    // message.
    if (!request.stored_json)
        return;
    out.append(R"({"jsonrpc":"2.0","id":)");
    append_signed(out, id);
    out.append(R"(,"method":")");
    out.append(method);
    out.append(R"(","params":)");
    out.append(*request.stored_json);
    out.push_back('}');
}

void append_execute_command(std::string& out, std::int32_t id, const LspRequest& request)
{
    out.append(R"({"jsonrpc":"2.0","id":)");
    append_signed(out, id);
    out.append(R"(,"method":"workspace/executeCommand","params":{"command":)");
    // Wraps the request in a fixed command with three positional arguments: the text, the raw
    // arguments, and an options object. Null holds the second place when there are no arguments,
    // so text "x" gives ["x",null,{...}]. The last fragment already closes the array, params and
    // message, hence the early return.
    if (request.kind == LspRequestKind::TsserverRequest) {
        out.append(R"("typescript.tsserverRequest","arguments":[)");
        json_write_string(out, request.text.value_or(std::string()));
        out.push_back(',');
        out.append(request.arguments.value_or("null"));
        out.append(R"(,{"isAsync":true,"lowPriority":true}]}})");
        return;
    }
    // For an ordinary command the text is the command name; a missing one becomes an empty string
    // so the JSON stays well formed.
    json_write_string(out, request.text.value_or(std::string()));
    // Here unset arguments drop the member altogether, unlike the null placeholder above.
    if (request.arguments) {
        out.append(R"(,"arguments":)");
        out.append(*request.arguments);
    }
    out.append("}}");
}

// Looks up a dotted section in the settings; none when a step finds nothing.
std::optional<std::string_view> settings_section(std::string_view settings,
                                                 std::string_view section)
{
    // If parsing fails, the value stays the whole text and the first lookup decides the outcome.
    LspJson value{settings};
    JsonCursor whole{settings};
    if (std::optional<LspJson> parsed = json_parse_value(whole))
        value = *parsed;
    std::size_t start = 0;
    // Each turn descends by one piece. For alpha.beta the first turn finds the dot at 5 and looks
    // up alpha, start becomes 6, and the second turn finds no dot, so the value of beta is the
    // answer. A key that itself contains a dot is not matched, because the section is split at
    // each dot.
    for (;;) {
        std::size_t dot = section.find('.', start);
        std::string_view part = section.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::optional<LspJson> found = json_object_get(value, part);
        if (!found)
            return std::nullopt;
        value = *found;
        // The result is a view, not a copy, so it must be used while the text behind it lives;
        // answer_server_request appends it at once.
        if (dot == std::string_view::npos)
            return value.text;
        start = dot + 1;
    }
}

} // namespace

std::string lsp_workspace_folder_text(std::string_view root_uri, std::string_view root_path)
{
    std::filesystem::path path(root_path);
    std::string name;
    // Keeps the last component that can serve as a name. A trailing slash produces an empty final
    // component, so /w/proj/ splits into /, w, proj and an empty piece, and the name stays proj.
    for (const std::filesystem::path& part : path) {
        std::string text = part.string();
        if (!text.empty() && text != "/" && text != "." && text != "..")
            name = text;
    }
    // A root such as / has no component that passes the filter, so the full path stands in for an
    // empty name.
    if (name.empty())
        name = std::string(root_path);
    std::string out = R"({"uri":)";
    json_write_string(out, root_uri);
    out.append(R"(,"name":)");
    json_write_string(out, name);
    out.push_back('}');
    return out;
}

// The id is fixed at 0, as lsp_shutdown_text fixes 1, so ids given to other requests must differ
// from these while their replies are pending.
std::string lsp_initialize_text(const InitializeParams& params)
{
    std::string out = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"processId":)";
    // The protocol requires processId to be present, so an unknown one is sent as null rather than
    // left out.
    if (params.process_id)
        append_number(out, *params.process_id);
    else
        out.append("null");
    out.append(R"(,"rootUri":)");
    json_write_string(out, params.root_uri);
    out.append(R"(,"workspaceFolders":[)");
    out.append(lsp_workspace_folder_text(params.root_uri, params.root_path));
    out.push_back(']');
    // Unlike processId, this member is optional and disappears when unset.
    if (params.initialization_options) {
        out.append(R"(,"initializationOptions":)");
        out.append(*params.initialization_options);
    }
    // Head, flag and tail must follow each other directly, since neither fragment is valid JSON
    // alone.
    out.append(client_capabilities_head);
    append_bool(out, params.watch_files);
    out.append(client_capabilities_tail);
    return out;
}

// The numbers are written as given, with no conversion between encodings, so character must
// already be counted in the units agreed with the server.
void lsp_append_position(std::string& out, const LspPosition& position)
{
    out.append(R"({"line":)");
    append_number(out, position.line);
    out.append(R"(,"character":)");
    append_number(out, position.character);
    out.push_back('}');
}

void lsp_append_range(std::string& out, const LspRange& range)
{
    out.append(R"({"start":)");
    lsp_append_position(out, range.start);
    out.append(R"(,"end":)");
    lsp_append_position(out, range.end);
    out.push_back('}');
}

// Works in two passes over the kind. The first hands off requests whose params hold no document,
// and the second adds the members that each document request needs after the shared prefix.
void lsp_append_request_text(std::string& out, std::int32_t id, std::string_view uri,
                             const LspRequest& request)
{
    std::string_view method = lsp_request_method(request);
    // This switch has to come before append_document_prefix, which would already have committed
    // the message to a textDocument member. The helpers called here write complete messages, so
    // these cases return without the closing braces at the end.
    switch (request.kind) {
    case LspRequestKind::CodeActionResolve:
    case LspRequestKind::InlineHintResolve:
    case LspRequestKind::CompletionItemResolve:
        append_resolve(out, id, method, request);
        return;
    case LspRequestKind::ExecuteCommand:
    case LspRequestKind::TsserverRequest:
        append_execute_command(out, id, request);
        return;
    default:
        break;
    }
    append_document_prefix(out, id, method, uri);
    switch (request.kind) {
    case LspRequestKind::Hover:
    case LspRequestKind::Definition:
    case LspRequestKind::PrepareRename:
    case LspRequestKind::DocumentHighlight:
        append_position_member(out, request.position);
        break;
    case LspRequestKind::References:
        append_position_member(out, request.position);
        out.append(R"(,"context":{"includeDeclaration":)");
        append_bool(out, request.include_declaration);
        out.push_back('}');
        break;
    case LspRequestKind::Completion:
        append_position_member(out, request.position);
        out.append(R"(,"context":{"triggerKind":)");
        append_number(out, static_cast<std::uint64_t>(request.completion_trigger));
        // The protocol ties triggerCharacter to this trigger kind, so other triggers omit it even
        // if text is set.
        if (request.completion_trigger == CompletionTrigger::Character) {
            out.append(R"(,"triggerCharacter":)");
            json_write_string(out, request.text.value_or(std::string()));
        }
        out.push_back('}');
        break;
    case LspRequestKind::Formatting:
        out.append(R"(,"options":{"tabSize":)");
        append_number(out, request.tab_size);
        out.append(R"(,"insertSpaces":)");
        append_bool(out, request.insert_spaces);
        out.push_back('}');
        // The range is what separates formatting a selection from formatting the document;
        // lsp_request_method picks a different method name for it.
        if (request.range) {
            out.append(R"(,"range":)");
            lsp_append_range(out, *request.range);
        }
        break;
    case LspRequestKind::Rename:
        append_position_member(out, request.position);
        out.append(R"(,"newName":)");
        json_write_string(out, request.text.value_or(std::string()));
        break;
    case LspRequestKind::CodeAction: {
        out.append(R"(,"range":)");
        // The protocol requires a range here, so an unset one is sent as the default range instead
        // of being omitted.
        lsp_append_range(out, request.range.value_or(LspRange{}));
        out.append(R"(,"context":{"diagnostics":[)");
        bool first = true;
        // With no diagnostics the loop adds nothing and the array is sent empty, because the
        // member itself is required.
        for (const LspDiagnostic& diagnostic : request.diagnostics) {
            if (!first)
                out.push_back(',');
            first = false;
            append_diagnostic(out, diagnostic);
        }
        out.append("]}");
        break;
    }
    case LspRequestKind::SignatureHelp: {
        append_position_member(out, request.position);
        // The protocol's kinds are 1 for invoked, 2 for a trigger character and 3 for a content
        // change. Text wins over the retrigger flag: a comma typed while help is showing gives
        // kind 2 with isRetrigger true, and the flag without text gives 3.
        int trigger = request.text ? 2 : request.is_retrigger ? 3 : 1;
        out.append(R"(,"context":{"triggerKind":)");
        append_number(out, static_cast<std::uint64_t>(trigger));
        out.append(R"(,"isRetrigger":)");
        append_bool(out, request.is_retrigger);
        if (request.text) {
            out.append(R"(,"triggerCharacter":)");
            json_write_string(out, *request.text);
        }
        out.push_back('}');
        break;
    }
    case LspRequestKind::SemanticTokensFull:
        // For this kind the text carries the result id of an earlier reply, which lets the server
        // answer with a delta against it.
        if (request.text) {
            out.append(R"(,"previousResultId":)");
            json_write_string(out, *request.text);
        }
        break;
    case LspRequestKind::SemanticTokensRange:
    case LspRequestKind::InlineHints:
        out.append(R"(,"range":)");
        lsp_append_range(out, request.range.value_or(LspRange{}));
        break;
    // Kinds such as document symbols need nothing beyond the document.
    default:
        break;
    }
    // Closes the params and message that append_document_prefix left open.
    out.append("}}");
}

// Cancelling is a notification, so it has no id of its own; the id inside params names the request
// to cancel.
void lsp_append_cancel_text(std::string& out, std::int32_t id)
{
    out.append(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)");
    append_signed(out, id);
    out.append("}}");
}

void lsp_append_settings_text(std::string& out, const std::optional<std::string>& settings)
{
    out.append(
        R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)");
    out.append(settings ? std::string_view(*settings) : std::string_view("null"));
    out.append("}}");
}

// One optional drives both members: no reason means applied is true, and any reason, even an empty
// one, means false. A string id must arrive with its quotes, since it is spliced in unescaped.
void lsp_append_apply_edit_reply(std::string& out, std::string_view id,
                                 const std::optional<std::string>& failure_reason)
{
    out.append(R"({"jsonrpc":"2.0","id":)");
    out.append(id);
    out.append(R"(,"result":{"applied":)");
    append_bool(out, !failure_reason);
    if (failure_reason) {
        out.append(R"(,"failureReason":)");
        json_write_string(out, *failure_reason);
    }
    out.append("}}");
}

void lsp_append_rope_string(std::string& out, const core::Rope& text)
{
    // Reserves the text plus two quotes up front. Escapes make the output longer than the text, so
    // the buffer may still grow beyond this.
    out.reserve(out.size() + text.len_bytes().value() + 2);
    out.push_back('"');
    core::RopeChunks chunks = text.chunks();
    // Escaping adds no quotes, so the pieces join into one string without first copying the rope
    // into contiguous memory. An empty rope gives just the two quotes.
    while (std::optional<std::string_view> chunk = chunks.next())
        json_escape_into(out, *chunk);
    out.push_back('"');
}

void lsp_append_did_open(std::string& out, std::string_view uri, std::string_view language_id,
                         std::int32_t version, const core::Rope& text)
{
    out.append(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":)");
    json_write_string(out, uri);
    out.append(R"(,"languageId":)");
    json_write_string(out, language_id);
    out.append(R"(,"version":)");
    append_signed(out, version);
    out.append(R"(,"text":)");
    lsp_append_rope_string(out, text);
    // Three braces, because text belongs inside textDocument, which is still open here.
    out.append("}}}");
}

// Leaves the array, params and message open. The caller appends its changes, separated by commas,
// and then owes one bracket and two braces.
void lsp_append_change_header(std::string& out, std::string_view uri, std::int32_t version)
{
    out.append(
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":)");
    json_write_string(out, uri);
    out.append(R"(,"version":)");
    append_signed(out, version);
    out.append(R"(},"contentChanges":[)");
}

void lsp_append_full_change(std::string& out, std::string_view uri, std::int32_t version,
                            const core::Rope& text)
{
    lsp_append_change_header(out, uri, version);
    // A change without a range replaces the whole document in the protocol. The final fragment
    // closes this change and then what the header left open.
    out.append(R"({"text":)");
    lsp_append_rope_string(out, text);
    out.append("}]}}");
}

void lsp_append_did_save(std::string& out, std::string_view uri, const core::Rope* text)
{
    out.append(
        R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":)");
    json_write_string(out, uri);
    out.push_back('}');
    // A null pointer omits the text, whereas an empty rope still sends an empty string, so the two
    // cases reach the server differently.
    if (text != nullptr) {
        out.append(R"(,"text":)");
        lsp_append_rope_string(out, *text);
    }
    out.append("}}");
}

void lsp_append_did_close(std::string& out, std::string_view uri)
{
    out.append(
        R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":)");
    json_write_string(out, uri);
    out.append("}}}");
}

// Each branch completes the object with either a result or an error, so the server gets a reply
// even to a method that is not handled.
std::string answer_server_request(std::string_view id, std::string_view method, LspJson params,
                                  std::string_view workspace_folder,
                                  const std::optional<std::string>& settings)
{
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out.append(id);
    out.push_back(',');
    if (method == "workspace/configuration") {
        std::optional<LspJson> items = json_object_get(params, "items");
        std::optional<JsonCursor> cursor = items ? json_array_cursor(*items) : std::nullopt;
        // Covers both missing items and items that are not an array; -32602 is JSON-RPC's code for
        // invalid params.
        if (!cursor) {
            out.append(R"("error":{"code":-32602,"message":"Invalid params"}})");
            return out;
        }
        out.append(R"("result":[)");
        bool first = true;
        // The server matches results to items by position, so each item must add exactly one
        // value, with null where there is nothing to send.
        while (std::optional<LspJson> item = json_array_next(*cursor)) {
            if (!first)
                out.push_back(',');
            first = false;
            if (!settings) {
                out.append("null");
                continue;
            }
            std::optional<std::string> section =
                json_read_string(json_object_get(*item, "section"));
            // An item without a usable section, including one that is not a string, asks for the
            // whole settings.
            if (!section || section->empty()) {
                out.append(*settings);
                continue;
            }
            out.append(settings_section(*settings, *section).value_or("null"));
        }
        out.append("]}");
    } else if (method == "workspace/workspaceFolders") {
        out.append(R"("result":[)");
        out.append(workspace_folder);
        out.append("]}");
    } else if (method == "workspace/semanticTokens/refresh" ||
               method == "workspace/inlayHint/refresh" || method == "client/registerCapability" ||
               method == "client/unregisterCapability" ||
               method == "window/workDoneProgress/create") {
        // Null acknowledges the request. The params are not examined here, so acting on a refresh
        // or a registration is up to the caller.
        out.append(R"("result":null})");
    } else {
        out.append(R"("error":{"code":-32601,"message":"Method not found"}})");
    }
    return out;
}

} // namespace quorv::lsp
