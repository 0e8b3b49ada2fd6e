#pragma once

#include "quorv-editor/document/document.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Which tabs and files the compare commands can put side by side.
namespace quorv::app {

enum class PathPreviewKind : std::uint8_t {
    Video = 0,
    Audio = 1,
    Image = 2,
    Svg = 3,
    None = 255,
};

enum class CompareKind : std::uint8_t {
    Video = 0,
    Audio = 1,
    Image = 2,
    Svg = 3,
    None = 255,
};

/// By the extension (ASCII case ignored): raster images, then SVG, then video and audio.
PathPreviewKind preview_kind_of_path(std::string_view path);

/// How two files compare: two media files as video unless both are audio, images with SVG
/// as images, two SVG files as SVG; a media file with an image not at all.
CompareKind compare_kind_of_paths(std::string_view a, std::string_view b);

/// True when the tab shows its text in the editor: loaded, not a placeholder, hex view,
/// special or media view, and not a rendered preview other than the table grid.
bool tab_shows_text_editor(const editor::Document& doc);

/// Both tabs show text, or both have paths to files of a kind that compares.
bool tabs_comparable(const editor::Document& a, const editor::Document& b);

/// Whether `candidate` is offered as the other side when comparing `with`: never the current
/// tab or the excluded one.
bool tab_is_compare_candidate(std::uint64_t current, std::optional<std::uint64_t> excluded,
                              const editor::Document& with, const editor::Document& candidate);

} // namespace quorv::app
