#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/edit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorv::config {
struct Config;
}

// Before a document is written its text is brought in line with .editorconfig, the project's
// and the global configuration: trailing spaces and tabs go, a final line break is added and
// line breaks take a configured ending. The change is one undoable edit of the document, so
// the user sees what is written.

namespace quorv::app {

/// What the cleanup does to one save.
struct CleanupSettings {
    bool trim = false;
    bool final_newline = false;
    std::optional<core::LineEnding> ending;

    bool any() const { return trim || final_newline || ending.has_value(); }
};

/// Lines [first, end) whose trailing whitespace is left alone.
struct LineSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

/// The settings for one save: .editorconfig first, then the project file, then the global
/// configuration (unset counts as off). The configuration values never trim Markdown.
CleanupSettings cleanup_settings(const core::EditorConfigSettings& editorconfig,
                                 const config::Config* project, const config::Config& global,
                                 std::string_view language_id);

/// The edits that clean `text` up, last first, so that each edit's start holds in the text
/// before any of them. Empty when nothing changes.
std::vector<core::Edit> cleanup_edits(std::string_view text, const CleanupSettings& settings,
                                      std::span<const LineSpan> protected_lines,
                                      core::LineEnding current_ending);

/// Cleans the document up as one undoable edit that carries every cursor along. A quiet save
/// leaves the lines holding a cursor untrimmed. Nothing for a large text; the caller skips
/// read-only documents.
void save_cleanup(core::Document& doc, const CleanupSettings& settings, bool quiet);

} // namespace quorv::app
