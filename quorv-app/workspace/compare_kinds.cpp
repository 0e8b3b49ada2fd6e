/*
 * Decides whether two files or two tabs can be compared, and as what. A path is reduced to its
 * lower-case extension, the extension to a preview kind, and two kinds to one compare kind. For
 * tabs, what they show now is tried first, and the paths are consulted only when at least one of
 * them shows no text. The functions keep no state, and the kind is judged from the path without
 * reading the file.
 */
#include "quorv-app/workspace/compare_kinds.h"

#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/preview_kind.h"

#include <algorithm>
#include <array>

namespace quorv::app {

namespace {

// Cuts at the last slash first, so a dot in a folder name does not count: "v1.2/readme" has no
// extension. A leading dot marks a hidden file, so ".png" has none either, while "a.tar.GZ" gives
// "gz".
std::string extension_of(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return core::ascii_lower(name.substr(dot + 1));
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view extension)
{
    return std::find(list.begin(), list.end(), extension) != list.end();
}

bool is_media(PathPreviewKind kind)
{
    return kind == PathPreviewKind::Video || kind == PathPreviewKind::Audio;
}

bool is_picture(PathPreviewKind kind)
{
    return kind == PathPreviewKind::Image || kind == PathPreviewKind::Svg;
}

} // namespace

PathPreviewKind preview_kind_of_path(std::string_view path)
{
    static constexpr std::array<std::string_view, 14> raster = {
        "png", "jpg", "jpeg", "jpe", "gif",  "bmp",  "dib",
        "ico", "cur", "webp", "tif", "tiff", "apng", "avif"};
    static constexpr std::array<std::string_view, 6> video = {"webm", "mp4", "m4v",
                                                              "mov",  "mkv", "avi"};
    static constexpr std::array<std::string_view, 5> audio = {"flac", "mp3", "wav", "m4a", "ogg"};
    const std::string extension = extension_of(path);
    if (listed(raster, extension))
        return PathPreviewKind::Image;
    if (extension == "svg")
        return PathPreviewKind::Svg;
    if (listed(video, extension))
        return PathPreviewKind::Video;
    if (listed(audio, extension))
        return PathPreviewKind::Audio;
    // An empty extension also ends here, since no list holds an empty entry.
    return PathPreviewKind::None;
}

CompareKind compare_kind_of_paths(std::string_view a, std::string_view b)
{
    const PathPreviewKind left = preview_kind_of_path(a);
    const PathPreviewKind right = preview_kind_of_path(b);
    // Mixed media falls to video: "a.mp4" with "b.mp3" gives Video, and only two audio files give
    // Audio. Swapping the sides changes nothing.
    if (is_media(left) && is_media(right))
        return left == PathPreviewKind::Audio && right == PathPreviewKind::Audio
                   ? CompareKind::Audio
                   : CompareKind::Video;
    if (is_picture(left) && is_picture(right))
        return left == PathPreviewKind::Svg && right == PathPreviewKind::Svg ? CompareKind::Svg
                                                                             : CompareKind::Image;
    return CompareKind::None;
}

bool tab_shows_text_editor(const editor::Document& doc)
{
    if (doc.load_pending || doc.hex_view || doc.unsupported || doc.diff_view || doc.log_view ||
        doc.output_view || doc.terminal_tab)
        return false;
    // A rendered form (an image, a Markdown page) is no text to compare; the table grid of a
    // delimited file still is.
    if (doc.image_preview || doc.previewing || doc.table_view)
        return editor::doc_preview_kind(doc) == editor::PreviewKind::Table;
    return true;
}

bool tabs_comparable(const editor::Document& a, const editor::Document& b)
{
    if (tab_shows_text_editor(a) && tab_shows_text_editor(b))
        return true;
    // The pending check is repeated because the paths alone would pass: a "q.png" still loading
    // would match another image by its extension.
    if (!a.path || !b.path || a.load_pending || b.load_pending)
        return false;
    return compare_kind_of_paths(*a.path, *b.path) != CompareKind::None;
}

bool tab_is_compare_candidate(std::uint64_t current, std::optional<std::uint64_t> excluded,
                              const editor::Document& with, const editor::Document& candidate)
{
    // An empty `excluded` equals no id, so without an exclusion only the current tab is ruled out
    // here.
    if (candidate.id == current || candidate.id == excluded)
        return false;
    return tabs_comparable(candidate, with);
}

} // namespace quorv::app
