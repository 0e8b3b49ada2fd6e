#pragma once

#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Merge-conflict blocks in the text: each side of a conflict on its own background, the marker
// lines turned into labelled bars with buttons that resolve the conflict.
namespace quorv::editor {

struct EditorPaintContext;
struct LineLayout;

/// One conflict of the text, by its marker lines.
struct ConflictRegion {
    /// The "|||||||" line of the common ancestor, when the markers carry one.
    std::optional<std::uint64_t> base_line;
    /// The text after "<<<<<<< " and ">>>>>>> " (often a branch name); may be empty.
    std::string current_label;
    std::string incoming_label;
    std::uint64_t start_line = 0;
    std::uint64_t separator_line = 0;
    std::uint64_t end_line = 0;

    friend bool operator==(const ConflictRegion&, const ConflictRegion&) = default;
};

/// The complete conflicts of a text in line order. Unfinished or nested markers start no block.
/// Reads at most `k_conflict_scan_limit` chars; larger texts show no blocks.
std::vector<ConflictRegion> find_conflict_regions(const core::DocText& text);
inline constexpr std::uint64_t k_conflict_scan_limit = 8 * 1024 * 1024;

/// Whether a line (without its ending) is one of a conflict block's marker lines.
bool is_conflict_marker_line(std::string_view line);

/// The conflicts of a document, found again only when its id or version changes. A text
/// scanned without any marker is looked at again only around what changed since.
struct ConflictCache {
    std::uint64_t doc_id = 0;
    std::uint64_t version = 0;
    bool valid = false;
    /// The last scan read the whole text and found no block opening in it.
    bool clean = false;
    std::shared_ptr<const std::vector<ConflictRegion>> regions;
};
std::shared_ptr<const std::vector<ConflictRegion>> doc_conflict_regions(ConflictCache& cache,
                                                                        const Document& doc);

/// What a conflict button does; a side picks what "accept" keeps.
enum class ConflictAction : std::uint8_t {
    Accept = 0,
    Compare = 1,
};
enum class ConflictSide : std::uint8_t {
    Current = 0,
    Incoming = 1,
    Both = 2,
};

/// A clickable button of a conflict's bar, rebuilt every frame.
struct ConflictButton {
    LogicalRect rect;
    ConflictAction action = ConflictAction::Accept;
    ConflictSide side = ConflictSide::Current;
    /// The region's index in the document's conflict list.
    std::uint64_t region = 0;
};

/// The backgrounds of each conflict's sides (current, common ancestor, incoming) behind the
/// frame's lines, and the shading of the change hunk the pane has selected.
void paint_conflict_backgrounds(const EditorPaintContext& context,
                                std::span<const LineLayout> layouts,
                                std::span<const ConflictRegion> regions);

/// The marker lines as bars over the text, with the buttons of the start bar appended to the
/// context's output (clipped to the text area) and the hovered one lit.
void paint_conflict_markers(const EditorPaintContext& context, std::span<const LineLayout> layouts,
                            std::span<const ConflictRegion> regions);

/// Resolves the conflict through one undoable change: its marker lines and the sides not kept
/// go, and both sides are kept current first. False when the region no longer matches the
/// text's markers or the document may not be edited.
bool conflict_accept(Document& doc, const ConflictRegion& region, ConflictSide side);

} // namespace quorv::editor
