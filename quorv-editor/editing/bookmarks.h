#pragma once

#include "quorv-core/editing/document.h"

#include <cstdint>
#include <optional>

// A document's bookmarked lines: a sorted set of line numbers that the gutter marks and the
// bookmark commands step through.
namespace quorv::editor {

enum class BookmarkSet : std::uint8_t {
    Remove = 0,
    Add = 1,
    Toggle = 2,
};

/// What setting a bookmark did.
enum class BookmarkChange : std::uint8_t {
    None,
    Added,
    Removed,
};

/// Adds, removes or toggles the bookmark of `line`, keeping the list sorted and free of
/// repeats.
BookmarkChange doc_bookmark_set(core::Document& doc, std::uint64_t line, BookmarkSet mode);

/// The bookmark after `line` (forward) or before it, wrapping around the list; none without
/// bookmarks.
std::optional<std::uint64_t> bookmark_step_target(const core::Document& doc, std::uint64_t line,
                                                  bool forward);

} // namespace quorv::editor
