#pragma once

#include "quorv-app/command_id.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/editing/selection.h"
#include "quorv-editor/find/position_spec.h"
#include "quorv-editor/symbols/document_symbols.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

struct KeyInput;
struct WindowState;

enum class PickerKind : std::uint8_t {
    /// Files, and by the query's prefix commands, symbols or a line.
    QuickOpen,
    /// The files opened recently, with their full paths.
    RecentFiles,
};

/// What the rows of an open picker are, decided by its kind and its query.
enum class PickerMode : std::uint8_t {
    Files,
    Commands,
    Symbols,
    GoToLine,
};

/// The files of the workspace as a background listing found them: paths relative to the root,
/// with "/" separators. Shared with the listing job's result and replaced as a whole.
struct PickerFileIndex {
    std::string root;
    std::vector<std::string> entries;
    /// The listing stopped at its cap; the list holds the first files found.
    bool truncated = false;
    bool failed = false;
};

/// The symbol list of the document the picker opened over.
struct PickerSymbols {
    bool no_document = false;
    bool too_large = false;
    /// Headings are shown indented by their depth.
    bool hierarchical = false;
    std::vector<editor::OutlineSymbol> symbols;
};

/// The open picker.
struct OverlayPicker {
    PickerKind kind = PickerKind::QuickOpen;
    TextField query;
    /// The query text the items were computed for.
    std::string filtered;
    /// The rows: indexes into the mode's source list (file entries, the command order,
    /// symbols), in display order.
    std::vector<std::uint64_t> items;
    /// How many leading rows are recently used commands or recently opened files.
    std::size_t recent_count = 0;
    std::size_t selected = 0;
    float scroll = 0;
    /// The row under the pointer.
    std::optional<std::size_t> hovered;
    /// The parsed position of a ":" query, or the one typed after a file name.
    std::optional<editor::PositionSpec> go_to;
    /// The active document's caret and scroll before a ":" query moved them, which Escape puts
    /// back: (document id, selection, scroll top).
    struct ViewOrigin {
        std::uint64_t document = 0;
        core::SelRange selection;
        double scroll_top = 0;
    };
    std::optional<ViewOrigin> go_to_origin;
    /// The selection mover's speed factor (0.28 to 1) and whether the last move jumped.
    float speed = 1;
    bool jump = false;
    std::optional<core::MonoTime> last_move;
    /// The files the "Files" rows index (shared with the window's cache).
    std::shared_ptr<const PickerFileIndex> files;
    /// Recently opened files that lead the unfiltered file list, as entry indexes.
    std::vector<std::uint64_t> recent_files;
    PickerSymbols symbols;
};

/// What the window keeps for its pickers between openings.
struct PickerMemory {
    /// Commands run from the picker, most recent first, at most 5.
    std::vector<CommandId> recent_commands;
    /// The last complete listing of the workspace, reused while its root stays the same.
    std::shared_ptr<const PickerFileIndex> files;
    /// A listing is running for this root.
    std::optional<std::string> listing_root;
};

} // namespace quorv::app
