/*
 * Paints the editor area for one frame and reports the clickable regions it drew.
 * paint_editor_area chooses between the screens shown without a document and dispatch_document,
 * which tries the document's special views in a fixed order and ends at the text area. Cards and
 * welcome rows append their rectangles to the output as they are drawn, and these are cut to the
 * area at the end. The start page and the image, document, media, table, diff and log views are
 * painted by the input's views callback, whose result decides only for diff and log whether the
 * search goes on.
 */
#include "quorv-editor/view/editor_area.h"

#include "quorv-core/saturating_cast.h"
#include "quorv-editor/load/open_check.h"
#include "quorv-editor/load/open_check_unsupported.h"
#include "quorv-editor/view/hex_painter.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::editor {

namespace {

using vorn::render::OverWall;

constexpr float k_card_padding = 24;
// Includes the padding. A narrow area still wins over this minimum, as the card's width is limited
// to the area's last.
constexpr float k_card_min_width = 360;
constexpr float k_card_radius = 10;
constexpr float k_button_height = 28;
constexpr float k_button_gap = 8;
constexpr float k_welcome_width = 280;
constexpr float k_welcome_row = 36;

// Rows are painted in this order. The last string is the command id: it is passed to
// command_offered and shortcuts, compared with the hovered command and handed back in the
// clickable region.
constexpr std::array<WelcomeEntry, 7> k_welcome{{
    {"editor-welcome-open-file", 1, 19, "cmd-open-file"},
    {"editor-welcome-open-folder", 0, 20, "cmd-open-folder"},
    {"editor-welcome-new-file", 2, 16, "cmd-new-file"},
    {"editor-welcome-go-to-file", 4, 1, "cmd-quick-open"},
    {"editor-welcome-find-in-files", 3, 211, "cmd-find-in-files"},
    {"editor-welcome-toggle-sidebar", 5, 223, "cmd-toggle-sidebar"},
    {"editor-welcome-settings", 6, 9, "cmd-settings"},
}};

std::string message(const EditorAreaInput& input, std::string_view id,
                    std::span<const FailureArg> args = {})
{
    // Without a messages callback the id itself is shown and the arguments are dropped.
    return input.messages ? input.messages(id, args) : std::string(id);
}

// Splits the text into lines that fit the width, at spaces where there are any, else between
// chars (texts without spaces, as in Chinese).
std::vector<std::string> wrap_text(vorn::render::FontSystem& fonts,
                                   const vorn::render::FontSpec& spec, std::string_view text,
                                   float width)
{
    std::vector<std::string> lines;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Takes one whole UTF-8 char: bytes of the form 10xxxxxx continue the char before them.
        // "é" is C3 A9, and A9 & C0 is 80, so both bytes stay in one piece and a break can't split
        // them.
        std::size_t next = pos + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        const std::string_view piece = text.substr(pos, next - pos);
        std::string trial = current + std::string(piece);
        // An empty line takes its first char even when that is wider than the width, so a tiny
        // width gives one char per line instead of empty lines.
        if (!current.empty() && vorn::render::text_measure_width(fonts, spec, trial) > width) {
            const std::size_t space = current.rfind(' ');
            // With "ab cd" and a piece "e" that no longer fits, "ab" is finished and "cde" carried
            // on, the space being dropped. A space at position 0 doesn't count, as breaking there
            // would add an empty line.
            if (space != std::string::npos && space > 0) {
                lines.push_back(current.substr(0, space));
                current = current.substr(space + 1) + std::string(piece);
            } else {
                lines.push_back(current);
                // The line break stands in for a space that falls exactly on it, so the next line
                // doesn't begin with one.
                current = piece == " " ? std::string() : std::string(piece);
            }
        } else {
            current = std::move(trial);
        }
        pos = next;
    }
    // An empty text gives no lines at all, and callers then reserve no height for it.
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// Turns the actions into translated labels, because paint_placeholder_card takes finished strings
// and knows nothing of the messages callback. The input's colours and metrics are dereferenced
// here and must be set.
void card(const EditorAreaInput& input, vorn::render::Canvas& canvas, std::string_view text,
          std::optional<float> progress, std::span<const PlaceholderAction> actions,
          EditorAreaOutput& out)
{
    std::vector<std::pair<PlaceholderAction, std::string>> buttons;
    for (const PlaceholderAction action : actions)
        buttons.emplace_back(action, message(input, placeholder_label_id(action)));
    paint_placeholder_card(canvas, input.rects.editor_area, *input.colours, *input.metrics, text,
                           progress, buttons, input.state.hovered_button, out.placeholders);
}

void paint_welcome(const EditorAreaInput& input, vorn::render::Canvas& canvas,
                   EditorAreaOutput& out)
{
    const LogicalRect& area = input.rects.editor_area;
    const EditorMetrics& m = *input.metrics;
    std::vector<const WelcomeEntry*> shown;
    // Filtered before the layout, so the list is centred by the rows really shown. Without a
    // command_offered callback the whole table is shown.
    for (const WelcomeEntry& entry : k_welcome)
        if (!input.command_offered || input.command_offered(entry.command))
            shown.push_back(&entry);
    const float left = std::round((area.w - k_welcome_width) / 2 + area.x);
    // In an area 600 high, seven rows take 252 and the list starts 174 below the area's top.
    // Rounding keeps the rows on whole logical pixels.
    const float top =
        std::round((area.h - static_cast<float>(shown.size()) * k_welcome_row) / 2 + area.y);
    vorn::render::FontSystem& fonts = *canvas.font_system;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const WelcomeEntry& entry = *shown[i];
        const float y = top + k_welcome_row * static_cast<float>(i);
        // The highlight is 28 high inside a row of 36, which leaves 8 between neighbours where a
        // click hits no entry. The same rect serves as the clickable region.
        const LogicalRect hover{left - 8, y + 4, k_welcome_width + 16, 28};
        if (input.state.hovered_command == entry.command)
            vorn::render::canvas_fill_rounded_rect_uniform(canvas, hover,
                                                           input.colours->hover_overlay, 6);
        out.welcome.push_back({hover, entry.command});
        const float baseline = row_baseline(y, k_welcome_row, m.ui_ascent, m.ui_descent);
        const std::string label = message(input, entry.label_id);
        vorn::render::canvas_draw_text_range(canvas, ui_font(m.ui_font_size), label, 0,
                                             label.size(), left + 32, baseline,
                                             input.colours->text_muted, area);
        if (!input.shortcuts)
            continue;
        if (const std::optional<std::string> keys = input.shortcuts(entry.command)) {
            const vorn::render::FontSpec small = ui_font(m.small_ui_font_size);
            const float w = vorn::render::text_measure_width(fonts, small, *keys) + 10;
            // Right-aligned: keys 50 wide make w 60, so they run from left + 225 to left + 275, 5
            // short of the list's right edge.
            vorn::render::canvas_draw_text_range(canvas, small, *keys, 0, keys->size(),
                                                 left + k_welcome_width - w + 5, baseline,
                                                 input.colours->text_dim, area);
        }
    }
}

void clip_regions(const LogicalRect& area, EditorAreaOutput& out)
{
    const auto clip = [&](LogicalRect& r) {
        // The new corner is kept apart until the sizes are worked out, since they still need the
        // old r.x and r.y. For an area starting at x 100, a rect at 90 with width 30 becomes 100
        // with width 20. A rect wholly outside stays in the list with a size of 0 instead of a
        // negative one.
        const float x = std::max(r.x, area.x);
        const float y = std::max(r.y, area.y);
        r.w = std::max(0.0F, std::min(r.x + r.w, area.x + area.w) - x);
        r.h = std::max(0.0F, std::min(r.y + r.h, area.y + area.h) - y);
        r.x = x;
        r.y = y;
    };
    for (PlaceholderRegion& region : out.placeholders)
        clip(region.rect);
    for (WelcomeRegion& region : out.welcome)
        clip(region.rect);
}

bool paint_view(const EditorAreaInput& input, AreaView view, vorn::render::Canvas& canvas)
{
    // False without a callback, which lets a diff or log document fall through to the later views.
    // The document passed on is null for the start page.
    return input.views && input.views(view, canvas, input.rects.editor_area, input.doc);
}

void paint_hex(const EditorAreaInput& input, vorn::render::Canvas& canvas, HexView& view,
               EditorAreaOutput& out)
{
    // A failed hex view shows its error as a card without buttons; the error is either a message
    // id to translate or text that is ready to show.
    if (view.error) {
        const Failure& error = *view.error;
        card(input, canvas,
             error.is_message() ? message(input, error.id(), error.args()) : error.text(),
             std::nullopt, {}, out);
        return;
    }
    const HexPaintInput hex{input.rects.editor_area, input.doc->scroll_top, input.pane.focused,
                            message(input, "hex-offset")};
    const HexPaintOutput painted =
        paint_hex_view(canvas, view, hex, *input.colours, *input.metrics);
    out.hex_scrollbar = painted.scrollbar;
    // Bytes not at hand yet ask for another frame through the text output's flag, although no text
    // area is painted on this path.
    out.text.needs_repaint = painted.bytes_missing;
}

// The document's view, first match wins; false when the text area is to be painted.
void dispatch_document(const EditorAreaInput& input, vorn::render::Canvas& canvas,
                       EditorAreaOutput& out)
{
    Document& doc = *input.doc;
    const std::optional<UnsupportedKind>& unsupported = doc.unsupported;
    // Returns in every state of the preview. One that is neither rendered nor failed leaves the
    // area blank instead of showing the source for a moment.
    if (doc.image_preview) {
        const RenderState& state = *doc.image_preview;
        if (state.kind == RenderState::Kind::Rendered)
            (void)paint_view(input, AreaView::ImagePreview, canvas);
        if (state.kind == RenderState::Kind::Error) {
            const std::array<FailureArg, 1> args{FailureArg{"reason", state.error}};
            const std::array<PlaceholderAction, 1> buttons{PlaceholderAction::ShowSource};
            card(input, canvas, message(input, "editor-preview-failed", args), std::nullopt,
                 buttons, out);
        }
        return;
    }
    // The callback's result is ignored here: these kinds never fall through to the card or the
    // text area, even when nothing was painted.
    if (unsupported &&
        (unsupported->tag == UnsupportedTag::Docx || unsupported->tag == UnsupportedTag::Epub ||
         unsupported->tag == UnsupportedTag::Pdf)) {
        (void)paint_view(input, AreaView::DocumentPreview, canvas);
        return;
    }
    if (unsupported && unsupported->tag == UnsupportedTag::Media) {
        (void)paint_view(input, AreaView::MediaView, canvas);
        return;
    }
    // Both are needed: a table document that isn't previewing goes on to the checks below and can
    // end up as plain text.
    if (doc.table_view && doc.previewing) {
        const RenderState& state = doc.table_view->render;
        if (state.kind == RenderState::Kind::Rendered) {
            (void)paint_view(input, AreaView::TablePreview, canvas);
        } else if (state.kind == RenderState::Kind::Error) {
            const std::array<FailureArg, 1> args{FailureArg{"reason", state.error}};
            std::vector<PlaceholderAction> buttons{PlaceholderAction::ShowSource};
            // An unsupported document gets no button to show its source; retrying or opening it
            // elsewhere is offered instead.
            if (unsupported)
                buttons = {PlaceholderAction::Retry, PlaceholderAction::OpenWithDefaultApp};
            card(input, canvas, message(input, "editor-preview-failed", args), std::nullopt,
                 buttons, out);
        }
        return;
    }
    // Unlike the previews above, these two return only when the callback painted. The log view is
    // asked only if no diff view was painted.
    if ((doc.diff_view && paint_view(input, AreaView::DiffView, canvas)) ||
        (doc.log_view && paint_view(input, AreaView::LogView, canvas)))
        return;
    // Comes before the unsupported check, so a binary document with a hex view shows its bytes and
    // not the refusal card.
    if (doc.hex_view) {
        paint_hex(input, canvas, *doc.hex_view, out);
        return;
    }
    const std::array<FailureArg, 1> name{FailureArg{"name", doc_title(doc)}};
    if (doc.load_pending) {
        if (const std::optional<float> fraction = input.state.read_fraction) {
            // A negative fraction is raised to 0 before the cast to an unsigned number. The bar
            // gets the raw fraction, which the card clamps itself.
            const std::array<FailureArg, 2> args{
                name[0], FailureArg{"percent", saturating_cast<std::uint64_t>(
                                                   std::max(0.0F, *fraction) * 100.0F)}};
            card(input, canvas, message(input, "editor-reading-progress", args), *fraction, {},
                 out);
        } else {
            card(input, canvas, message(input, "editor-reading", name), std::nullopt, {}, out);
        }
        return;
    }
    // Docx, Epub, Pdf and Media have returned above, so this card is for the remaining kinds.
    if (unsupported) {
        const Failure reason = display_unsupported_kind(*unsupported);
        card(input, canvas,
             reason.is_message() ? message(input, reason.id(), reason.args()) : reason.text(),
             std::nullopt, unsupported_buttons(*unsupported, input.state.local_file), out);
        return;
    }
    out.text =
        paint_editor_text_area(canvas, input.rects, doc, input.pane, *input.options, *input.colours,
                               *input.metrics, *input.cache, input.line_colours);
}

} // namespace

std::string_view placeholder_label_id(PlaceholderAction action)
{
    switch (action) {
    case PlaceholderAction::OpenAnyway:
        return "editor-open-anyway";
    case PlaceholderAction::ShowHex:
        return "editor-show-hex";
    case PlaceholderAction::Retry:
        return "editor-retry";
    case PlaceholderAction::OpenWithDefaultApp:
        return "common-open-with-default-app";
    case PlaceholderAction::RevealInFolder:
        return "common-reveal-in-folder";
    case PlaceholderAction::ShowSource:
        return "editor-show-source";
    case PlaceholderAction::OpenInBrowser:
        return "editor-open-in-browser";
    case PlaceholderAction::InstallFfmpeg:
        return "preview-media-install-ffmpeg";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new action lacks a label.
    return "editor-retry";
}

std::span<const WelcomeEntry> welcome_entries()
{
    // The span points into a constant with static storage, so callers may keep it.
    return k_welcome;
}

std::vector<PlaceholderAction> unsupported_buttons(const UnsupportedKind& kind, bool local_file)
{
    using A = PlaceholderAction;
    // Order matters: the card paints the first button in the accent colour.
    std::vector<A> buttons;
    switch (kind.tag) {
    case UnsupportedTag::Binary:
        buttons = {A::ShowHex, A::OpenAnyway, A::OpenWithDefaultApp, A::RevealInFolder};
        break;
    case UnsupportedTag::TooLarge:
        buttons = {A::ShowHex, A::OpenWithDefaultApp, A::RevealInFolder};
        break;
    default:
        buttons = {A::Retry, A::RevealInFolder};
        break;
    }
    // These two actions need a file on this machine. Without one, Binary keeps ShowHex and
    // OpenAnyway, and the default case keeps only Retry.
    if (!local_file)
        std::erase_if(buttons,
                      [](A a) { return a == A::OpenWithDefaultApp || a == A::RevealInFolder; });
    return buttons;
}

// Works in two passes: text and buttons are measured first, because a centred card must know its
// size, then y runs down the card as its parts are painted. Regions are appended and not cleared,
// so the caller starts each frame with an empty list, and their rects aren't clipped here.
void paint_placeholder_card(vorn::render::Canvas& canvas, const LogicalRect& area,
                            const EditorColours& colours, const EditorMetrics& metrics,
                            std::string_view text, std::optional<float> progress,
                            std::span<const std::pair<PlaceholderAction, std::string>> buttons,
                            std::optional<PlaceholderAction> hovered,
                            std::vector<PlaceholderRegion>& regions)
{
    if (canvas.font_system == nullptr)
        return;
    vorn::render::FontSystem& fonts = *canvas.font_system;
    const vorn::render::FontSpec spec = ui_font(metrics.ui_font_size);
    const float line_h = std::round(metrics.ui_font_size * 1.6F);
    std::vector<float> button_widths;
    float buttons_width = 0;
    for (const auto& [action, label] : buttons) {
        button_widths.push_back(vorn::render::text_measure_width(fonts, spec, label) + 24);
        // The gap is added from the second button on: widths of 80, 100 and 60 give 240 + 16 =
        // 256.
        buttons_width += button_widths.back() + (button_widths.size() > 1 ? k_button_gap : 0);
    }
    const float text_width = vorn::render::text_measure_width(fonts, spec, text);
    const float widest =
        std::max({text_width, buttons_width, k_card_min_width - 2 * k_card_padding});
    // A text 500 wide gives a card of 548 in an area 800 wide, but 352 in one of 400, where the
    // text then wraps. Areas under 48 wide give 0 and not a negative width.
    const float width = std::max(0.0F, std::min(widest + 2 * k_card_padding, area.w - 48));
    const std::vector<std::string> lines =
        wrap_text(fonts, spec, text, std::max(width - 2 * k_card_padding, 1.0F));
    float height = 2 * k_card_padding + line_h * static_cast<float>(lines.size());
    // These additions must match the steps of y below: 12 above the bar plus its height of 4, then
    // 16 above the buttons plus their height. Otherwise the content no longer fits the card.
    if (progress)
        height += 16;
    if (!buttons.empty())
        height += 16 + k_button_height;
    const float x = std::round(area.x + (area.w - width) / 2);
    float y = std::round(area.y + (area.h - height) / 2);
    vorn::render::canvas_fill_rounded_rect_uniform(canvas, {x, y, width, height},
                                                   colours.card_raised, k_card_radius);
    y += k_card_padding;
    for (const std::string& line : lines) {
        const float w = vorn::render::text_measure_width(fonts, spec, line);
        const float baseline = row_baseline(y, line_h, metrics.ui_ascent, metrics.ui_descent);
        vorn::render::canvas_draw_text_range(canvas, spec, line, 0, line.size(),
                                             std::round(x + (width - w) / 2), baseline,
                                             colours.text, area);
        y += line_h;
    }
    if (progress) {
        const float bar_w = width - 2 * k_card_padding;
        y += 12;
        vorn::render::canvas_fill_rounded_rect_uniform(canvas, {x + k_card_padding, y, bar_w, 4},
                                                       colours.card, 2);
        // Clamped so that a fraction outside 0 to 1 can't paint beyond the bar's track.
        vorn::render::canvas_fill_rounded_rect_uniform(
            canvas, {x + k_card_padding, y, bar_w * std::clamp(*progress, 0.0F, 1.0F), 4},
            colours.accent, 2);
        y += 4;
    }
    if (buttons.empty())
        return;
    y += 16;
    float bx = std::round(x + (width - buttons_width) / 2);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& [action, label] = buttons[i];
        const LogicalRect rect{bx, y, button_widths[i], k_button_height};
        vorn::render::canvas_fill_rounded_rect_uniform(
            canvas, rect, i == 0 ? colours.accent_fill : colours.card, 6);
        // An empty hovered value equals no action, so nothing is lit then.
        if (hovered == action)
            vorn::render::canvas_fill_rounded_rect_uniform(canvas, rect, colours.hover_overlay, 6);
        const float baseline =
            row_baseline(y, k_button_height, metrics.ui_ascent, metrics.ui_descent);
        vorn::render::canvas_draw_text_range(canvas, spec, label, 0, label.size(), bx + 12,
                                             baseline, colours.text, area);
        regions.push_back({rect, action});
        bx += button_widths[i] + k_button_gap;
    }
}

// Weights for fading one picture out and then another in, each eased by 3x² - 2x³. The first falls
// to 0 by t = 0.45 and only then does the second rise, so they don't add up to 1: t = 0.225 gives
// {0.5, 0}, 0.45 gives {0, 0} and 0.725 gives {0, 0.5}. Values of t outside 0 to 1 are held at the
// ends.
std::pair<float, float> crossfade_weights(float t)
{
    const float a = std::clamp(t / 0.45F, 0.0F, 1.0F);
    const float b = std::clamp((t - 0.45F) / 0.55F, 0.0F, 1.0F);
    return {1 - a * a * (3 - 2 * a), b * b * (3 - 2 * b)};
}

EditorAreaOutput paint_editor_area(vorn::render::Canvas& canvas, const EditorAreaInput& input)
{
    EditorAreaOutput out;
    const LogicalRect& area = input.rects.editor_area;
    // Put back before returning, since the caller's canvas outlives this call and later painting
    // would otherwise stay cut to this area.
    const vorn::render::DeviceRect saved_clip = canvas.clip;
    if (input.doc == nullptr || input.doc->load_pending || input.doc->unsupported ||
        input.doc->image_preview) {
        // Cards and views stay inside the area; the text area clips itself.
        canvas.clip = vorn::render::canvas_to_device_rect(canvas, area);
    }
    if (input.doc == nullptr) {
        // Without a workspace the start page shows. While tabs are still being restored a card
        // stands in for the welcome list, which appears only once no restore is pending.
        if (!input.state.workspace_open)
            (void)paint_view(input, AreaView::StartPage, canvas);
        else if (input.state.session_restore_pending)
            card(input, canvas, message(input, "workspace-restoring-tabs"), std::nullopt, {}, out);
        else
            paint_welcome(input, canvas, out);
    } else {
        dispatch_document(input, canvas, out);
    }
    canvas.clip = saved_clip;
    // Done once after painting, so that it covers whichever screen added the regions.
    clip_regions(area, out);
    return out;
}

} // namespace quorv::editor
