#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-lsp/client/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every text the client writes to a server: compact JSON built by appending fixed pieces and
// escaped values; raw JSON values (options, settings, arguments, stored items) go in unchanged.

namespace quorv::lsp {

struct InitializeParams {
    /// This process's id; none for a server on another host, where the id means nothing.
    std::optional<std::uint32_t> process_id;
    std::string root_uri;
    /// The root path, whose last component names the workspace folder.
    std::string root_path;
    /// Raw JSON, copied verbatim.
    std::optional<std::string> initialization_options;
    bool watch_files = false;
};

/// The one workspace folder object, as the initialize request and workspaceFolders replies
/// send it.
std::string lsp_workspace_folder_text(std::string_view root_uri, std::string_view root_path);

std::string lsp_initialize_text(const InitializeParams& params);

void lsp_append_position(std::string& out, const LspPosition& position);
void lsp_append_range(std::string& out, const LspRange& range);

/// Appends the text of a request. A resolve request without its stored JSON appends nothing.
void lsp_append_request_text(std::string& out, std::int32_t id, std::string_view uri,
                             const LspRequest& request);

void lsp_append_cancel_text(std::string& out, std::int32_t id);
/// `settings` is raw JSON; none writes `null`.
void lsp_append_settings_text(std::string& out, const std::optional<std::string>& settings);
/// `id` is the server's request id as raw JSON.
void lsp_append_apply_edit_reply(std::string& out, std::string_view id,
                                 const std::optional<std::string>& failure_reason);

inline constexpr std::string_view lsp_shutdown_text =
    R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
inline constexpr std::string_view lsp_exit_text = R"({"jsonrpc":"2.0","method":"exit"})";
inline constexpr std::string_view lsp_initialized_text =
    R"({"jsonrpc":"2.0","method":"initialized","params":{}})";

/// Appends a document text as one JSON string, chunk by chunk.
void lsp_append_rope_string(std::string& out, const core::Rope& text);

void lsp_append_did_open(std::string& out, std::string_view uri, std::string_view language_id,
                         std::int32_t version, const core::Rope& text);
/// The didChange text up to and including the "[" of its change list.
void lsp_append_change_header(std::string& out, std::string_view uri, std::int32_t version);
void lsp_append_full_change(std::string& out, std::string_view uri, std::int32_t version,
                            const core::Rope& text);
void lsp_append_did_save(std::string& out, std::string_view uri, const core::Rope* text);
void lsp_append_did_close(std::string& out, std::string_view uri);

/// The reply to a server request the client answers itself (configuration, workspace folders,
/// refreshes, registrations, progress creation; everything else "Method not found"). `id` is
/// raw JSON; `params` raw JSON (`null` when absent).
std::string answer_server_request(std::string_view id, std::string_view method, LspJson params,
                                  std::string_view workspace_folder,
                                  const std::optional<std::string>& settings);

} // namespace quorv::lsp
