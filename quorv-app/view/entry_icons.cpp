/*
 * Draws a list entry's icon by its tag, looks up a path's status code, and steps through a line's
 * segments to find those on screen. These three jobs share no state. The walk keeps its whole
 * position in the VisibleSegmentWalk it is given, so a caller passes the same object again until
 * it gets nullopt or a segment with `end` set.
 */
#include "quorv-app/view/entry_icons.h"

#include "quorv-app/view/icons.h"

namespace quorv::app {

namespace {

constexpr std::uint8_t k_tag_plain_a = 26;
constexpr std::uint8_t k_tag_plain_b = 27;
constexpr std::uint8_t k_tag_plain_c = 28;
constexpr std::uint8_t k_tag_file_extra = 30;
constexpr std::uint8_t k_tag_diagnostic = 32;

} // namespace

void paint_entry_icon(vorn::render::Canvas& canvas, const Theme& theme, const EntryIcon& entry,
                      const Rect& clip, const std::optional<Rgba>& colour, float x, float y)
{
    const std::uint8_t tag = entry.tag;
    if (tag == k_tag_plain_a || tag == k_tag_plain_b) {
        draw_icon(canvas, tag == k_tag_plain_a ? 54 : 55, theme.text_muted, clip, x + 7.5F, y + 6,
                  15, 0, 1.25F);
    } else if (tag == k_tag_plain_c) {
        draw_icon(canvas, 126, theme.text_muted, clip, x + 7.5F, y + 6, 14.5F, 0, 1.25F);
    } else if (tag <= 25 || tag == k_tag_file_extra) {
        const FileKindIcon icon = file_kind_icon(entry.kind, theme.dark);
        draw_file_kind_icon(canvas, icon, clip, icon.tint, x + 2, y + 0.5F);
    } else if (tag == k_tag_diagnostic) {
        draw_severity_glyph(canvas, entry.severity, clip,
                            colour.value_or(severity_colour(theme, entry.severity)), x + 8, y + 8);
    }
}

std::uint8_t path_git_status_code(const GitStatusMap& map, std::string_view path)
{
    if (map.empty())
        return 255;
    const auto it = map.find(path);
    return it == map.end() ? 255 : it->second;
}

std::optional<VisibleSegment> visible_segment_next(VisibleSegmentWalk& walk)
{
    if (walk.done)
        return std::nullopt;
    // Skipped segments still add their widths, or every later start column would be too far left.
    while (walk.skip > 0) {
        if (walk.next >= walk.segments.size()) {
            walk.done = true;
            return std::nullopt;
        }
        walk.column += walk.segments[walk.next].width;
        ++walk.next;
        --walk.skip;
    }
    while (walk.next < walk.segments.size()) {
        const std::size_t index = walk.next++;
        const WalkSegment& segment = walk.segments[index];
        const double start = walk.column;
        walk.column += segment.width;
        // With scale 8, offset 0, edges 80 and 160 and widths of 5, segments 1 to 4 are returned
        // and segment 5, starting at 200, ends the walk.
        if (start * walk.scale + walk.offset > walk.visible_right) {
            walk.done = true;
            return VisibleSegment{index, start, segment.width, segment.payload, true};
        }
        // A segment that only touches the left edge counts, so one of zero width there is returned
        // too.
        if (walk.column * walk.scale + walk.offset >= walk.visible_left)
            return VisibleSegment{index, start, segment.width, segment.payload, false};
    }
    walk.done = true;
    return std::nullopt;
}

} // namespace quorv::app
