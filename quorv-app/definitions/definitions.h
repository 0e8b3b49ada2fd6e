#pragma once

#include "quorv-editor/navigation/workspace_search.h"

#include <optional>
#include <string>
#include <vector>

// Go to Definition and Find References without a language server: the name at the caret, the
// decision over the current document, and a search of the open folder on a job whose places
// are jumped to (one) or listed (several).
namespace quorv::app {

struct WindowState;

/// One place to go to: a file, its 0-based line and column, and the line's text.
struct PlaceEntry {
    std::string path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string text;
};

/// The identifier at the caret of the active plain-text document: the selection when it is one
/// name of the document's language, else the word at the caret. None shows
/// "editor-definition-no-name" (nothing without such a document).
std::optional<std::string> name_at_caret(WindowState& window);

/// Goes to the definition of the name at the caret: within the document, or through a search
/// of the open folder.
void cmd_go_to_definition(WindowState& window);

/// Lists the uses of the name at the caret across the open folder ("editor-open-folder-first"
/// without one).
void cmd_find_references(WindowState& window);

/// Opens the file of the place (or its tab) and selects `length` chars at its line and column.
void editor_goto_location(WindowState& window, const PlaceEntry& place, std::uint64_t length);

/// One place: it is gone to; several: the places menu opens; none: the message is shown.
void places_show(WindowState& window, std::vector<PlaceEntry> places, std::uint64_t length);

} // namespace quorv::app
