#pragma once

#include "quorv-lsp/client/capabilities.h"
#include "quorv-lsp/client/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What a session tells the application: the records its threads post into the inbox, and the
// decoders of the notifications they come from.

namespace quorv::lsp {

/// The problems of one file as a server last reported them.
struct PublishedDiagnostics {
    std::string uri;
    std::vector<LspDiagnostic> diagnostics;
    std::optional<std::int32_t> version;
};

/// A message for the user (shown) or for the server log; the client's own log lines too.
struct ServerMessage {
    std::string text;
    /// 1 error, 2 warning, 3 info, 4 log; other values as sent.
    std::uint32_t message_type = 4;
    bool show = false;
};

enum class ProgressKind : std::uint8_t {
    Begin,
    Report,
    End,
};

struct ProgressReport {
    std::variant<std::int32_t, std::string> token;
    ProgressKind kind = ProgressKind::Report;
    std::string title;
    std::optional<std::string> message;
    std::optional<std::uint32_t> percentage;
};

/// A successful answer: the request's kind and its `result` as raw JSON, read by the feature
/// that asked.
struct LspResponse {
    LspRequestKind kind = LspRequestKind::Hover;
    std::string result;
};

enum class LspOutcomeKind : std::uint8_t {
    Answered,
    ServerError,
    /// The answer had no result, or one that could not be read.
    Failed,
    TimedOut,
    /// The writer refused it: not initialised yet, or the server lacks the capability.
    NotSent,
    ServerEnded,
};

/// How one request ended.
struct LspOutcome {
    LspOutcomeKind kind = LspOutcomeKind::Failed;
    /// Answered only.
    std::optional<LspResponse> response;
    /// ServerError only.
    std::int32_t error_code = 0;
    std::string error_message;
};

struct LspResponseEvent {
    std::int32_t id = 0;
    std::string uri;
    std::uint64_t version = 0;
    LspOutcome outcome;
};

struct LspApplyEditEvent {
    /// The server's request id as raw JSON, for the reply.
    std::string id;
    /// The `edit` member as raw JSON.
    std::string edit;
};

struct LspExitedEvent {
    std::optional<std::string> error;
};

struct LspSemanticTokensRefresh {};
struct LspInlineHintsRefresh {};

/// One record in the inbox.
using LspEvent = std::variant<ServerCapabilities, PublishedDiagnostics, ProgressReport,
                              ServerMessage, LspResponseEvent, LspSemanticTokensRefresh,
                              LspInlineHintsRefresh, LspRequest, LspApplyEditEvent, LspExitedEvent>;

std::optional<PublishedDiagnostics> decode_publish_diagnostics(LspJson params);
std::optional<ServerMessage> decode_server_message(LspJson params, bool show);
std::optional<ProgressReport> decode_progress(LspJson params);
/// A `tsserver/request` notification as a request to forward.
std::optional<LspRequest> decode_tsserver_request(LspJson params);

} // namespace quorv::lsp
