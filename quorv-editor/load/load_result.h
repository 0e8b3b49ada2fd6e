#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/document/editorconfig.h"
#include "quorv-editor/document/text_install.h"
#include "quorv-editor/hex/hex_view.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/open_check.h"
#include "quorv-editor/panes/document_set.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quorv::editor {

/// A file opened in a hex view.
struct HexContent {
    std::unique_ptr<HexView> view;
};

/// The open outcome, or a hex view.
using DocLoadContent = std::variant<LoadedText, Failure, PlaceholderFile, HexContent>;

/// What the window asks the open job to load into a pending document.
struct DocLoadRequest {
    std::string path;
    std::optional<search::TextEncoding> chosen_encoding;
    std::shared_ptr<LoadProgress> progress;
    std::uint64_t document_id = 0;
    bool force_text = false;
    bool hex_view = false;
    bool allow_missing = false;
};

/// What the open job hands back to the event-loop thread.
struct DocLoadResult {
    EditorConfigSettings editorconfig;
    DocLoadContent content;
    std::string path;
    std::optional<search::TextEncoding> chosen_encoding;
    std::uint64_t document_id = 0;
    bool allow_missing = false;
};

/// A request for the document at `index` when it waits for its file.
std::optional<DocLoadRequest> doc_load_request(const std::vector<Document>& docs,
                                               std::size_t index);
/// Runs a request: the path's .editorconfig settings, then a hex view, or the file classified
/// and loaded as text. Runs on a background thread (or inline in tools).
DocLoadResult doc_load_request_run(const DocLoadRequest& request,
                                   const LoadEnvironment& environment);
/// The same without the .editorconfig lookup, for a caller that finds the settings beside it.
DocLoadResult doc_load_request_content(const DocLoadRequest& request,
                                       const LoadEnvironment& environment);
/// Installs a result into its pending document; (applied, index), or (false, document count)
/// when the document is gone, no longer pending or moved to another path.
std::pair<bool, std::size_t> docs_apply_load_result(DocumentSet& set, DocLoadResult result);
Document doc_from_load_result(std::uint64_t id, const std::string& path, DocLoadResult result);
/// Loads a file for one-off work outside any set (id all ones): its .editorconfig settings, its
/// text as on a first open (no binary files), its language; the path is kept as given. The
/// loader's error is passed through. Blocks on the file system.
Result<Document> doc_open_from_disk(const std::string& path);
/// Sets the bookmarks, dropping lines past the last line.
void doc_set_bookmarks(Document& doc, std::vector<std::uint64_t> lines);
/// Loads a pending document at once on the calling thread.
void docs_load_now(DocumentSet& set, std::size_t index, const LoadEnvironment& environment);

} // namespace quorv::editor
