#pragma once

#include "quorv-lsp/client/process.h"
#include "quorv-lsp/client/shared.h"

#include <memory>
#include <optional>
#include <string>

// The threads of one session besides the writer.

namespace quorv::lsp::detail {

/// What the reader needs besides its stream.
struct ReaderContext {
    std::shared_ptr<LspShared> shared;
    std::optional<LspQueueSender> queue;
    /// The workspace folder object of the initialize request, for workspaceFolders replies.
    std::string workspace_folder;
};

/// Cuts the server's output into messages and dispatches them; ends with the output-ended
/// message to the writer.
void reader_thread(LspReadStream& output, ReaderContext context);

/// Keeps the newest bytes of the server's standard error.
void stderr_thread(LspReadStream& error, const std::shared_ptr<LspShared>& shared);

/// Expires requests and owns the process's lifecycle; the error text ends the session.
std::optional<std::string> watch_thread(LspProcess& process, const LspQueueSender& queue,
                                        const std::shared_ptr<LspShared>& shared);

/// The writer loop; the error text ends the session.
std::optional<std::string> writer_loop(LspWriteStream& input, const std::string& initialize,
                                       LspQueueReceiver& queue,
                                       const std::shared_ptr<LspShared>& shared);

} // namespace quorv::lsp::detail
