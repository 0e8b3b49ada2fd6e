/*
 * Turns the `params` of server notifications into records that own their strings, so they can
 * outlive the message text. Each decoder looks up members in the raw JSON, answers none when one
 * it needs is missing or unreadable, and leaves optional ones unset. The decoders share no state
 * and can run in any order. The last one builds a request to forward instead of a report, and
 * keeps what its reply will need.
 */
#include "quorv-lsp/client/events.h"

#include "quorv-lsp/client/values.h"

namespace quorv::lsp {
namespace {

std::optional<LspDiagnostic> decode_diagnostic(LspJson value)
{
    std::optional<LspJson> range_text = json_object_get(value, "range");
    std::optional<LspRange> range = range_text ? decode_range(*range_text) : std::nullopt;
    std::optional<std::string> message = json_read_string(json_object_get(value, "message"));
    // Range and message are the required members. A diagnostic without either is refused, and the
    // caller then gives up the whole list.
    if (!range || !message)
        return std::nullopt;
    LspDiagnostic out;
    out.range = *range;
    out.message = std::move(*message);
    out.source = json_read_string(json_object_get(value, "source"));
    // The code is stored as text whether it came as a string or a number, so 2304 becomes "2304".
    std::optional<LspJson> code = json_object_get(value, "code");
    if (code && code->is_string())
        out.code = json_read_string(code);
    else if (std::optional<std::int32_t> number = json_read_i32(code))
        out.code = std::to_string(*number);
    // The range is checked before the cast, so a severity of 0 or 7 leaves the default in place.
    std::optional<std::uint8_t> severity = json_read_u8(json_object_get(value, "severity"));
    if (severity && *severity >= 1 && *severity <= 4)
        out.severity = static_cast<DiagnosticSeverity>(*severity);
    if (std::optional<LspJson> tags = json_object_get(value, "tags")) {
        if (std::optional<JsonCursor> cursor = json_array_cursor(*tags)) {
            while (std::optional<LspJson> tag = json_array_next(*cursor)) {
                // An unreadable tag compares unequal to both numbers. The `||` keeps what earlier
                // tags set, so [1,2] sets both flags.
                std::optional<std::uint8_t> number = json_read_u8(tag);
                out.unnecessary = out.unnecessary || number == 1;
                out.deprecated = out.deprecated || number == 2;
            }
        }
    }
    return out;
}

} // namespace

std::optional<PublishedDiagnostics> decode_publish_diagnostics(LspJson params)
{
    std::optional<std::string> uri = json_read_string(json_object_get(params, "uri"));
    std::optional<LspJson> list = json_object_get(params, "diagnostics");
    std::optional<JsonCursor> cursor = list ? json_array_cursor(*list) : std::nullopt;
    if (!uri || !cursor)
        return std::nullopt;
    PublishedDiagnostics out;
    out.uri = std::move(*uri);
    out.version = json_read_i32(json_object_get(params, "version"));
    // An empty list skips the loop and still gives a record, which tells a file without problems
    // apart from params that could not be read.
    while (std::optional<LspJson> element = json_array_next(*cursor)) {
        std::optional<LspDiagnostic> diagnostic = decode_diagnostic(*element);
        if (!diagnostic)
            return std::nullopt;
        out.diagnostics.push_back(std::move(*diagnostic));
    }
    return out;
}

// The type is passed on without a range check. `show` is the caller's choice and is not looked for
// in the params.
std::optional<ServerMessage> decode_server_message(LspJson params, bool show)
{
    std::optional<std::uint32_t> type = json_read_u32(json_object_get(params, "type"));
    std::optional<std::string> text = json_read_string(json_object_get(params, "message"));
    if (!type || !text)
        return std::nullopt;
    return ServerMessage{std::move(*text), *type, show};
}

std::optional<ProgressReport> decode_progress(LspJson params)
{
    std::optional<LspJson> token = json_object_get(params, "token");
    std::optional<LspJson> value = json_object_get(params, "value");
    if (!token || !value)
        return std::nullopt;
    ProgressReport out;
    // The variant keeps whether the token was a number or a string, so 1 and "1" stay different
    // tokens.
    if (std::optional<std::int32_t> number = json_read_i32(token))
        out.token = *number;
    else if (std::optional<std::string> text = json_read_string(token))
        out.token = std::move(*text);
    else
        return std::nullopt;
    out.message = json_read_string(json_object_get(*value, "message"));
    out.percentage = json_read_u32(json_object_get(*value, "percentage"));
    std::optional<std::string> kind = json_read_string(json_object_get(*value, "kind"));
    // An absent kind equals none of the three names and is refused at the end of the chain. Only a
    // begin must have a title; the other kinds leave it empty.
    if (kind == "begin") {
        std::optional<std::string> title = json_read_string(json_object_get(*value, "title"));
        if (!title)
            return std::nullopt;
        out.kind = ProgressKind::Begin;
        out.title = std::move(*title);
    } else if (kind == "report") {
        out.kind = ProgressKind::Report;
    } else if (kind == "end") {
        out.kind = ProgressKind::End;
    } else {
        return std::nullopt;
    }
    return out;
}

std::optional<LspRequest> decode_tsserver_request(LspJson params)
{
    std::optional<JsonCursor> cursor = json_array_cursor(params);
    if (!cursor)
        return std::nullopt;
    bool nested = false;
    // The first element is read through a copy, so `cursor` still stands before the id when the
    // array is flat. Both [7,"x",{}] and [[7,"x",{}]] give id 7 and command "x"; the second also
    // sets `nested`.
    JsonCursor outer = *cursor;
    if (std::optional<LspJson> first = json_array_next(outer); first && first->is_array()) {
        cursor = json_array_cursor(*first);
        nested = true;
    }
    std::optional<LspJson> id = json_array_next(*cursor);
    if (!id || !(id->is_string() || json_read_i32(id) || json_read_u64(id)))
        return std::nullopt;
    std::optional<std::string> command = json_read_string(json_array_next(*cursor));
    if (!command)
        return std::nullopt;
    std::optional<LspJson> arguments = json_array_next(*cursor);
    LspRequest out;
    out.kind = LspRequestKind::TsserverRequest;
    out.text = std::move(*command);
    // Arguments and id are copied as raw JSON, so a string id keeps its quotes. Absent arguments
    // become the JSON text null.
    out.arguments = std::string(arguments ? arguments->text : std::string_view("null"));
    out.origin_id = std::string(id->text);
    out.origin_nested = nested;
    return out;
}

} // namespace quorv::lsp
