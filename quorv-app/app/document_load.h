#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-core/cancel_token.h"
#include "quorv-core/channel.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/load/load_result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::app {

class HandlerTable;
struct WindowState;

/// One load result on the window's load channel.
struct LoadedDocument {
    /// The value the load generation map held for the document when the load started.
    std::uint64_t generation = 0;
    editor::DocLoadResult result;
};

/// A load in flight: its cancel token, and the progress record the loader reads.
struct LoadInFlight {
    CancelToken token;
    std::shared_ptr<editor::LoadProgress> progress;
};

/// A callback that waits for a document to be loaded.
struct WaitingCallback {
    std::uint64_t document = 0;
    std::unique_ptr<WindowAction> callback;
};

/// The window's side of document loads.
struct DocumentLoads {
    /// Load jobs send here, then post `DocumentLoaded`.
    Channel<LoadedDocument> results;
    /// Document id to the generation of the load that is wanted; an older result is stale.
    std::map<std::uint64_t, std::uint64_t> generations;
    std::map<std::uint64_t, LoadInFlight> in_flight;
    std::uint64_t counter = 0;
    /// The load of the tab that was active when it began, with its start.
    std::optional<std::pair<std::uint64_t, core::MonoTime>> active_tab;
    /// A document whose load a view waits on; cleared when its result arrives.
    std::optional<std::uint64_t> awaited;
    std::vector<WaitingCallback> waiting;
};

/// The window's recent files: plain paths, and paths with the time they were opened.
struct RecentFiles {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::uint64_t>> timed;
};

/// Starts the load of the pending document at `index` (a no-op for a document that waits for
/// nothing). A newer load of the same document cancels the older one, whose result is then
/// stale. The load runs on the pool for a local workspace, on its own thread for a remote one,
/// and inline for a window without an event sender.
void start_document_load(WindowState& window, std::size_t index);

/// Loads a file for opening: its text and its .editorconfig settings. For a remote file away
/// from the event loop, the .editorconfig search runs on a scoped second thread beside the
/// read, to hide the latency of its remote requests. Blocking.
editor::DocLoadResult doc_load_for_open(const editor::DocLoadRequest& request,
                                        const editor::LoadEnvironment& environment);

/// The number of lines as the diff views count them: 0 for an empty text, and a final line
/// break ends the last line instead of starting one.
std::uint64_t text_line_count(const core::Rope& text);

/// The central case of `DocumentLoaded`: drains the load channel, installs the wanted results
/// and drops stale ones, then runs the waiting callbacks of documents that have loaded and drops
/// those of documents that are gone.
void handle_document_loaded(WindowState& window);

void register_document_load_handlers(HandlerTable& table);

} // namespace quorv::app
