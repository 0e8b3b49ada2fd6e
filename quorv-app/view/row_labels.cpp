/*
 * Cuts row texts into segments, follows a change of text as a timed transition and draws the old
 * and new readings over each other. row_label_set stores a reading and starts the width spring and
 * the transition; row_label_frame samples both into a LabelFrame without changing the label; the
 * painters take that frame together with the current segments. Segments in the shared prefix stay
 * steady and the rest cross-fade by the frame's progress. Sampling does not clear the previous
 * reading when time runs out, so it stays until a later change replaces or resets it or the map's
 * frame step drops it.
 */
#include "quorv-app/view/row_labels.h"

#include "quorv-app/view/label.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>

namespace quorv::app {

namespace {

constexpr std::string_view k_row_ellipsis = "\u2026";

float smoothstep01(float v)
{
    const float c = std::clamp(v, 0.0F, 1.0F);
    return c * c * (3 - 2 * c);
}

// Without a font system widths are 0, so the painters advance by their fixed gaps alone.
float measure(vorn::render::Canvas& canvas, std::string_view text, float size)
{
    if (canvas.font_system == nullptr)
        return 0;
    return vorn::render::text_measure_width(*canvas.font_system, ui_font(size), text);
}

/// Draws the text in the colour at the absolute `alpha`; nothing when it is 0.
void draw_text(vorn::render::Canvas& canvas, std::string_view text, float x, const Rect& row,
               const Rgba& colour, float alpha, float size, const Rect& clip)
{
    // Written as a negation so that a NaN alpha is rejected too.
    if (!(alpha > 0))
        return;
    draw_label_centered(canvas, x, row, text, with_alpha(colour, alpha), size, clip);
}

float base_alpha(const LabelSegment& segment, const Rgba& text)
{
    return segment.text == k_row_ellipsis ? text.a * 0.45F : text.a;
}

// Makes two passes from the same start, old tail first, then the current label. The old pass also
// steps over the shared segments without drawing them, so its tail stays where it stood before the
// change.
void paint_path_mode(const Theme& theme, vorn::render::Canvas& canvas,
                     const GitRowLabelPlace& place, const std::vector<LabelSegment>& current,
                     const LabelFrame& frame, const Rect& clip, float size)
{
    const float slash = measure(canvas, "/", size);
    const float fade_out = 1 - frame.progress;
    float x = place.text_x;
    for (std::size_t i = 0; i < frame.previous.size(); ++i) {
        const LabelSegment& segment = frame.previous[i];
        const float width = measure(canvas, segment.text, size);
        if (i >= frame.prefix)
            draw_text(canvas, segment.text, x, place.row, theme.text,
                      base_alpha(segment, theme.text) * fade_out, size, clip);
        // The separator after the shared prefix is left to the second pass, and none follows the
        // last segment.
        if (i >= frame.prefix && i + 1 < frame.previous.size())
            draw_text(canvas, "/", x + width + 4, place.row, theme.text,
                      0.45F * theme.text.a * fade_out, size, clip);
        // The 8 is 4 on each side of the slash. A segment 30 wide and a slash 5 wide put the slash
        // at 34 and the next segment at 43; the second pass steps back from 43 by 5 + 4 to the
        // same 34.
        x += width + slash + 8;
    }
    x = place.text_x;
    float previous_alpha = 1;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const LabelSegment& segment = current[i];
        const float alpha = i < frame.prefix ? 1.0F : frame.progress;
        // A separator is no stronger than the fainter of its two neighbours, so the one before a
        // new tail fades in with it.
        if (i > 0)
            draw_text(canvas, "/", x - slash - 4, place.row, theme.text,
                      0.45F * theme.text.a * std::min(previous_alpha, alpha), size, clip);
        draw_text(canvas, segment.text, x, place.row, theme.text,
                  base_alpha(segment, theme.text) * alpha, size, clip);
        x += measure(canvas, segment.text, size) + slash + 8;
        previous_alpha = alpha;
    }
}

// Runs the same steps for both readings. The first segment uses the UI size and the row's colour,
// later ones the small size and the dim colour, 8 apart with no separator.
void paint_name_mode(const Theme& theme, vorn::render::Canvas& canvas,
                     const GitRowLabelPlace& place, const std::vector<LabelSegment>& current,
                     const LabelFrame& frame, const Rect& clip, const TextSizes& sizes)
{
    auto run = [&](const std::vector<LabelSegment>& segments, bool old) {
        float x = place.text_x;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const float size = i == 0 ? sizes.ui : sizes.small;
            const Rgba& colour = i == 0 ? place.first_colour : theme.text_dim;
            float alpha = 1;
            if (i >= frame.prefix)
                alpha = old ? 1 - frame.progress : frame.progress;
            if (i > 0)
                x += 8;
            // Shared segments are drawn by the current pass alone, or their text would be blended
            // twice; x still advances past them.
            if (old && i < frame.prefix)
                alpha = 0;
            draw_text(canvas, segments[i].text, x, place.row, colour, colour.a * alpha, size, clip);
            x += measure(canvas, segments[i].text, size);
        }
    };
    run(frame.previous, true);
    run(current, false);
}

} // namespace

std::size_t GitLabelKeyHash::operator()(const GitLabelKey& key) const
{
    const std::size_t h = std::hash<std::string>{}(key.path);
    // The group fills the low 8 bits and the kind sits above it, so each pair gives its own
    // number: kind 1 with group 2 is 258. The multiplication spreads that over the word before it
    // meets the path's hash.
    return h ^ (std::size_t{key.kind} << 8 | std::size_t{key.group}) * 0x9E3779B97F4A7C15ULL;
}

// Without a previous reading the whole label counts as prefix, so painters draw it at full
// strength. Otherwise the prefix stops at the first difference, even if later segments match
// again.
LabelFrame row_label_frame(const AnimationContext& context, const RowLabel& label)
{
    LabelFrame frame;
    if (!label.previous) {
        frame.prefix = label.current.size();
        frame.width = label.width;
        return frame;
    }
    const std::vector<LabelSegment>& old = *label.previous;
    const std::size_t shared = std::min(old.size(), label.current.size());
    while (frame.prefix < shared && old[frame.prefix] == label.current[frame.prefix])
        ++frame.prefix;
    frame.width = anim_value_or(context, label.width_spring, label.width);
    const float t = label.transition ? transition_linear(context, *label.transition) : 1.0F;
    // Linear time drives the old tail: at 36 of 240 ms t is 0.15, a is 0.5 and the alpha is 0.5;
    // from 72 ms on it is 0.
    const float a = std::min(t / 0.3F, 1.0F);
    frame.previous_alpha = 1 - a * a * (3 - 2 * a);
    frame.progress = label.transition ? transition_progress(context, *label.transition) : 1.0F;
    // Eased progress drives the new tail: 0 up to 0.7, and half strength at 0.85.
    frame.current_alpha = smoothstep01((frame.progress - 0.7F) / 0.3F);
    // The text has changed back, so nothing fades, but the width sampled above still follows its
    // spring.
    if (old == label.current) {
        frame.current_alpha = 1;
        return frame;
    }
    frame.previous = old;
    return frame;
}

bool row_label_set(AnimationContext& context, RowLabel& label, std::vector<LabelSegment> segments,
                   float width, bool animate)
{
    // While a previous reading is held, a new width for the same segments is not taken over; the
    // spring keeps the target it was given at the change.
    if (segments == label.current) {
        if (!label.previous)
            label.width = width;
        return false;
    }
    if (animate && animations_allowed(context)) {
        // Read before the spring is replaced. A change from 40 to 90 interrupted at 60 then goes
        // on from 60 instead of jumping.
        const float shown = anim_value_or(context, label.width_spring, label.width);
        // This leaves current moved-from until the new segments are stored below.
        label.previous = std::move(label.current);
        label.width_spring = SpringAnim{};
        label.width_spring.target = shown;
        anim_retarget(context, label.width_spring, true, shown, width);
        label.transition = anim_start_transition(context, row_label_transition);
    } else {
        label.previous.reset();
        label.width_spring = SpringAnim{};
        label.transition.reset();
    }
    label.current = std::move(segments);
    label.width = width;
    return true;
}

std::vector<LabelSegment> label_segments_from_strings(const std::vector<std::string>& texts)
{
    std::vector<LabelSegment> out;
    out.reserve(texts.size());
    for (const std::string& text : texts)
        out.push_back({display_safe_text(text)});
    return out;
}

std::vector<LabelSegment> git_row_label_segments(std::string_view label,
                                                 std::optional<std::string_view> second,
                                                 bool path_mode)
{
    std::vector<LabelSegment> out;
    if (path_mode) {
        std::size_t start = 0;
        // The test includes the end, so a trailing slash gives a last empty segment and an empty
        // label gives one empty segment. "a//b" gives "a", "" and "b".
        while (start <= label.size()) {
            const std::size_t slash = label.find('/', start);
            const std::size_t end = slash == std::string_view::npos ? label.size() : slash;
            out.push_back({display_safe_text(label.substr(start, end - start))});
            if (slash == std::string_view::npos)
                break;
            start = slash + 1;
        }
        return out;
    }
    out.push_back({display_safe_text(label)});
    // An empty second text is left out, so a row without one compares equal however it was passed.
    if (second && !second->empty())
        out.push_back({display_safe_text(*second)});
    return out;
}

void paint_git_row_label(const Theme& theme, vorn::render::Canvas& canvas,
                         const GitRowLabelPlace& place, const std::vector<LabelSegment>& current,
                         const LabelFrame& frame, const Rect& clip, const TextSizes& sizes)
{
    if (place.path_mode)
        paint_path_mode(theme, canvas, place, current, frame, clip, sizes.ui);
    else
        paint_name_mode(theme, canvas, place, current, frame, clip, sizes);
}

void paint_search_row_label(const Theme& theme, vorn::render::Canvas& canvas, float text_x,
                            const Rect& row, std::string_view file_name, std::string_view folder,
                            const Rgba& folder_colour, const Rect& clip, const TextSizes& sizes)
{
    // The end of the drawn name places the folder, so the name is not measured separately.
    const float end =
        draw_label_centered(canvas, text_x, row, file_name, theme.text, sizes.ui, clip);
    if (!folder.empty())
        draw_label_centered(canvas, end + 8, row, folder, folder_colour, sizes.small, clip);
}

} // namespace quorv::app
