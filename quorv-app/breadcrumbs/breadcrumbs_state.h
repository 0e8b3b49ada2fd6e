#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/guarded.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {
struct Canvas;
} // namespace vorn::render

namespace quorv::editor {
struct Document;
} // namespace quorv::editor

namespace quorv::app {

struct WindowState;
struct PaneView;

inline constexpr std::uint64_t crumb_group_path = 0;
inline constexpr std::uint64_t crumb_group_symbol = 1;
/// Height of the bar above the text.
inline constexpr float breadcrumb_bar_height = 24;

/// One segment of a document's path: a folder that can list its entries, the file itself, or
/// the collapsed "…" that stands for hidden middle folders (neither).
struct PathCrumb {
    std::string text;
    bool folder = false;
    bool file = false;
    /// The folder a folder crumb lists.
    std::string path;
    std::size_t index = 0;

    friend bool operator==(const PathCrumb&, const PathCrumb&) = default;
};

/// One symbol of the chain around the caret; index -1 and kind 255 for the collapsed "…".
struct SymbolCrumb {
    std::int64_t index = -1;
    std::uint8_t kind = 255;
    std::string name;

    friend bool operator==(const SymbolCrumb&, const SymbolCrumb&) = default;
};

/// A clickable crumb drawn this frame.
struct CrumbHit {
    Rect rect;
    std::uint64_t group = crumb_group_path;
    std::uint64_t index = 0;
};

/// An outline symbol as the crumbs keep it.
struct CrumbSymbol {
    std::string name;
    std::uint64_t line = 0;
    std::uint64_t depth = 0;
    std::uint8_t kind = 0;

    friend bool operator==(const CrumbSymbol&, const CrumbSymbol&) = default;
};

/// A document's outline for one text version and language.
struct CrumbOutline {
    std::uint64_t document = 0;
    std::uint64_t version = 0;
    std::string language;
    std::vector<CrumbSymbol> symbols;
    /// The version a job is reading the outline of; none when no job runs.
    std::optional<std::uint64_t> job_version;
};

/// One row of an open crumb dropdown.
struct CrumbRow {
    std::string text;
    bool folder = false;
    /// The symbol kind of a symbol row; 255 for a file-system row.
    std::uint8_t kind = 255;
};

/// A folder's entries as the listing job found them.
struct CrumbListing {
    bool failed = false;
    std::vector<CrumbRow> rows;
    bool more = false;
};

/// The dropdown of a clicked crumb, anchored under it.
struct CrumbDropdown {
    std::uint64_t group = crumb_group_path;
    std::uint64_t index = 0;
    std::uint64_t document = 0;
    Rect anchor;
    /// Where the rows' text column starts.
    float text_x = 0;
    std::optional<CrumbListing> listing;
    /// Filled by the folder listing job; taken by the next paint.
    std::shared_ptr<Guarded<std::optional<CrumbListing>>> pending;
};

/// What the breadcrumbs keep in the window between frames.
struct BreadcrumbState {
    std::vector<CrumbHit> hits;
    /// The document whose crumbs were drawn, so a click acts on what was shown.
    std::optional<std::uint64_t> document;
    std::vector<PathCrumb> path;
    std::vector<SymbolCrumb> symbols;
    std::vector<CrumbOutline> outlines;
    std::optional<CrumbDropdown> dropdown;
    /// The bar the crumbs were drawn in.
    Rect bar;
    /// When typing will have paused long enough for a deferred outline read to start.
    std::optional<core::MonoTime> outline_due;
};

} // namespace quorv::app
