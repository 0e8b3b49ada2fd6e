/*
 * Paints the status bar and works out the texts it shows: caret or selection, line ending,
 * encoding, indentation, language, git branch, badges and a message. Painting runs from the right
 * end to the left: each stage starts at a running right edge and moves it left, and the message
 * gets whatever width remains. The branch name comes from a background read of the repository's
 * HEAD, started by one paint and collected by a later one through a locked slot. Clickable boxes
 * gather in the status bar's own hit list, which is emptied at the start of each full paint, and
 * also go into the window's hit records.
 */
#include "quorv-app/status_bar/status_bar.h"

#include "quorv-app/app/app_message.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/key_chord.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fmt/format.h>

namespace quorv::app {

namespace {

// status_editor_items produces kinds 9 to 13 and the git section kind 1. The two lists must stay
// disjoint, because both groups are painted against the same frame.status_items.
constexpr std::array<std::uint8_t, 7> k_editor_kinds{8, 9, 10, 11, 12, 13, 14};
constexpr std::array<std::uint8_t, 2> k_git_kinds{0, 1};
/// Files of a repository's head that are read: both are a line or two.
constexpr std::uint64_t k_head_file_cap = 4096;
constexpr std::uint64_t k_default_tab_width = 4;

std::string message(std::string_view id, std::initializer_list<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, args);
}

std::string trimmed(std::string_view text)
{
    // The early return for blank text matters: with first at npos, the substr below would throw.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool all_hex(std::string_view text)
{
    // The empty check is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::optional<std::string> read_small_file(const std::filesystem::path& path)
{
    // Failure to read is reduced to nullopt, so callers treat an unreadable file like one that is
    // not there.
    Result<std::string> content = backend::local_read_file(path, k_head_file_cap);
    if (!content)
        return std::nullopt;
    return std::move(*content);
}

/// The git folder of a working tree folder: its ".git" folder, or the folder a ".git" file
/// names ("gitdir: <path>", relative to the working tree).
std::optional<std::filesystem::path> git_dir_of(const std::filesystem::path& folder)
{
    const std::filesystem::path dot_git = folder / ".git";
    std::error_code error;
    // The error_code overload keeps a missing or forbidden ".git" from throwing. A missing entry
    // ends in nullopt either through the error or through the type checks below, and the caller
    // then tries the parent folder.
    const std::filesystem::file_status status = std::filesystem::status(dot_git, error);
    if (error)
        return std::nullopt;
    if (std::filesystem::is_directory(status))
        return dot_git;
    if (!std::filesystem::is_regular_file(status))
        return std::nullopt;
    const std::optional<std::string> text = read_small_file(dot_git);
    constexpr std::string_view prefix = "gitdir:";
    if (!text || !std::string_view(*text).starts_with(prefix))
        return std::nullopt;
    // Trimming removes the space after the colon and the line break at the end, either of which
    // would otherwise become part of the path.
    const std::filesystem::path target = trimmed(std::string_view(*text).substr(prefix.size()));
    if (target.empty())
        return std::nullopt;
    // With folder "/work/sub" and target "../.git/modules/sub" this gives
    // "/work/sub/../.git/modules/sub". The target's existence is not checked here; if it is
    // missing, reading HEAD fails later.
    return target.is_absolute() ? target : folder / target;
}

const editor::Document* active_document(const WindowState& window)
{
    // The result points into the window's document list, so it must not be kept across a change to
    // that list. A missing or out-of-range index gives null.
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index || *index >= window.docs.docs.size())
        return nullptr;
    return &window.docs.docs[*index];
}

/// The active tab when it shows plain text that has finished loading.
const editor::Document* text_document(const WindowState& window)
{
    const editor::Document* doc = active_document(window);
    if (doc == nullptr || !tab_is_plain_text(*doc) || doc->load_pending)
        return nullptr;
    return doc;
}

/// The folder whose repository the branch item names: the active document's, else the
/// workspace's.
std::optional<std::string> git_probe_folder(const WindowState& window)
{
    const editor::Document* doc = active_document(window);
    // An untitled document has no path and falls through to the workspace. So does a bare file
    // name, whose parent folder is empty.
    if (doc != nullptr && doc->path) {
        std::string folder = std::filesystem::path(*doc->path).parent_path().string();
        if (!folder.empty())
            return folder;
    }
    if (window.docs.workspace && !window.docs.workspace->root.empty())
        return window.docs.workspace->root;
    return std::nullopt;
}

/// Takes a finished read and starts one when the folder changed. Only windows with an event
/// loop read in the background; others (benchmarks, tests) keep what they were given.
void git_probe_step(WindowState& window)
{
    StatusBarState& state = window.frame.status_bar;
    if (state.git_pending) {
        // The result is moved out under the lock because the job may be writing the slot at this
        // moment. An empty slot means the read is still running, and git_pending stays for the
        // next paint.
        std::optional<StatusGitProbe> done = state.git_pending->with_lock(
            [](std::optional<StatusGitProbe>& slot) { return std::exchange(slot, std::nullopt); });
        if (done) {
            state.git_pending.reset();
            // The folder can have changed to none or to a remote one while the read ran. The old
            // slot is then still pending, and this comparison keeps its answer from being shown
            // for the wrong folder.
            if (state.git_folder && done->folder == *state.git_folder)
                state.git_head = std::move(done->head);
        }
    }
    if (!window.sender)
        return;
    const std::optional<std::string> folder = git_probe_folder(window);
    // The comparison is with the folder last asked about, not the last one that gave a head. A
    // folder without a repository is therefore not probed again on every paint.
    if (folder == state.git_folder)
        return;
    state.git_folder = folder;
    // The old head is dropped at once, so the previous folder's branch is not shown while the new
    // read runs, nor for a remote folder, which is never read here.
    state.git_head.reset();
    if (!folder || backend::path_is_remote(*folder))
        return;
    // Each read gets a fresh slot. A job still running for an earlier folder keeps its own slot
    // alive through the shared pointer and writes there, where nobody looks any more.
    state.git_pending = std::make_shared<Guarded<std::optional<StatusGitProbe>>>();
    // The job holds copies of the slot pointer and the path and does not touch the window, whose
    // state belongs to the painting side. Its answer becomes visible only when a later paint runs
    // this step, hence the Redraw message handed along below.
    UniqueJob body = [slot = state.git_pending, path = *folder]() mutable {
        StatusGitProbe probe{path, read_repository_head(path)};
        slot->with_lock([&](std::optional<StatusGitProbe>& out) { out = std::move(probe); });
    };
    run_window_job(window, file_job_place(window), std::move(body),
                   AppMessage(AppMessageKind::Redraw));
}

/// A round button of the bar's right end: hover fill, icon, hit.
struct BarButton {
    // The fill and hit area. The icon does not follow its height: it is placed from the bar's
    // vertical middle, shifted by icon_dy.
    Rect box;
    std::uint8_t id = 0;
    std::uint16_t icon = 0;
    float icon_size = 12;
    float icon_dy = 0;
    // Draws the button as if hovered, even without the pointer on it.
    bool lit = false;
};

void paint_bar_button(WindowState& window, vorn::render::Canvas& canvas, const Rect& bar,
                      const BarButton& button)
{
    const Theme& theme = *window.theme;
    const UiTarget target = ui_target_byte(UiTag::StatusItem, button.id);
    const bool hovered = ui_target_eq(window.frame.pointer.hovered, target);
    if (hovered || button.lit)
        fill_rounded(canvas, button.box, theme.card_raise_1, 6, bar);
    // The offset 13 is half of the 26 wide boxes that paint_status_bar passes; a button of another
    // width would need a different offset to keep its icon in the middle.
    draw_icon(canvas, button.icon, hovered || button.lit ? theme.text : theme.text_muted, bar,
              button.box.x + 13, bar.y + bar.height / 2 + button.icon_dy, button.icon_size, 0,
              1.25F);
    // The button records its own window hit here and also joins the bar's list. paint_status_bar
    // must therefore skip its id when it copies that list, or the hit would be recorded twice.
    FrameHitLists& hits = window.frame.hits;
    record_hit(hits, hits.targets, button.box, bar, target);
    window.frame.status_bar.hits.push_back({button.box, button.id});
}

/// The read-only and large-file badges; returns the running right edge.
float paint_badges(WindowState& window, vorn::render::Canvas& canvas, const Rect& bar, float right,
                   const editor::Document& doc)
{
    const Theme& theme = *window.theme;
    const float size = small_ui_font_size(window.frame);
    // Captures `right` by reference, so each badge moves the edge for the next. With right 500, a
    // text 50 wide and an icon, the width is 50 + 16 + 13 = 79, the box spans 429 to 508 and right
    // becomes 419. The next box then ends at 427, 2 short of this one.
    auto badge = [&](std::string_view text, bool icon) {
        const float text_width =
            vorn::render::text_measure_width(*canvas.font_system, ui_font(size), text);
        const float width = text_width + 16 + (icon ? 13 : 0);
        const float left = right + 8 - width;
        const Rect box{left, bar.y + 4, width, std::max(bar.height - 8, 0.0F)};
        fill_rounded(canvas, box, theme.card_raise_1, box.height / 2, bar);
        draw_label_centered(canvas, left + 8 + (icon ? 13 : 0), bar, text, theme.text_muted, size,
                            bar);
        if (icon)
            draw_icon(canvas, 98, theme.text_muted, bar, left + 13, bar.y + bar.height / 2, 11, 0,
                      1.25F);
        right = left - 10;
    };
    if (doc.read_only)
        badge(message("workspace-status-readonly"), true);
    if (doc.text.is_large())
        badge(message("workspace-status-large-file"), false);
    return right;
}

float paint_git_section(WindowState& window, vorn::render::Canvas& canvas, const Rect& bar,
                        float right, const StatusStripStyle& base, bool animate)
{
    StatusBarState& state = window.frame.status_bar;
    AnimationContext& animation = window.frame.animation;
    // An unknown head gives an empty label, which closes the section below instead of being an
    // error.
    const std::string label = status_git_label(state.git_head ? &*state.git_head : nullptr);
    if (!label.empty())
        state.git_label = label;
    const float target = label.empty() ? 0 : 1;
    // Retargeting only on a difference keeps a paint with an unchanged target from restarting the
    // spring.
    if (state.git_section_resting != target)
        spring_retarget_now(animation, state.git_section, state.git_section_resting, animate,
                            target);
    // Clamped so that a spring value outside 0 to 1 cannot push the returned edge beyond the space
    // the group takes.
    const float p = std::clamp(
        anim_value_or(animation, state.git_section, state.git_section_resting), 0.0F, 1.0F);
    std::vector<StatusItem> items;
    if (!label.empty())
        items.push_back({label, 1, status_hit::branch});
    StatusStripStyle style = base;
    style.group_alpha =
        panel_content_opacity(animation, state.git_section, !label.empty(), std::nullopt);
    const float end = status_strip_paint_group(canvas, animation, style, window.frame.status_items,
                                               animate, k_git_kinds, items, bar, right, state.hits);
    // The last non-empty label outlives the head while the section closes, and is cleared only
    // once the section has no width left.
    if (p <= 0)
        state.git_label.clear();
    // The space opens and closes with p, so the message's limit glides instead of jumping: with
    // right 400, end 320 and p 0.5 the edge is 360.
    return right - p * (right - end);
}

/// The status message at the bar's left; the box of a cut message shows it whole as a
/// tooltip.
void paint_status_message(WindowState& window, vorn::render::Canvas& canvas, const Rect& bar,
                          float right)
{
    StatusBarState& state = window.frame.status_bar;
    // Reset before the early return below, otherwise the tooltip area of an earlier, longer
    // message would survive when nothing is drawn.
    state.message_tooltip_area.reset();
    const std::optional<std::string> text = status_line_message(window);
    const float left = bar.x + 14;
    // Leaves 16 between message and items and never falls left of the bar. With bar.x 0 and right
    // 90 the text would span 14 to 74, exactly 60, and is left out; it appears only when there is
    // more room than that.
    const float end = bar.x + std::max(right - 16 - bar.x, 0.0F);
    if (!text || end - left <= 60)
        return;
    const float size = small_ui_font_size(window.frame);
    const std::string safe = display_safe_text(*text);
    const std::string shown =
        ellipsize_to_width(*canvas.font_system, safe, EllipsisPlace::End, size, end - left);
    const float drawn_end = draw_label_centered(canvas, left, bar, shown, window.theme->text, size,
                                                Rect{left, bar.y, end - left, bar.height});
    // Compared with the display-safe text, not the raw one, so that characters replaced for
    // display do not count as a cut.
    if (shown != safe) {
        const Rect box{left, bar.y, drawn_end - left, bar.height};
        state.message_tooltip_area = box;
        FrameHitLists& hits = window.frame.hits;
        record_hit(hits, hits.targets, box, bar, ui_target(UiTag::StatusMessage));
    }
}

} // namespace

std::string status_position_label(const editor::Document& doc)
{
    // The head is the moving end of the selection, so the label follows the caret. Lines and
    // columns are counted from 0 in the text and from 1 on screen: the start of the document reads
    // "1:1".
    const core::LineCol place = core::text_char_to_line_col(doc.text, doc.selection.head);
    return fmt::format("{}:{}", place.line.value() + 1, place.column.value() + 1);
}

std::string status_selection_text(const editor::Document& doc)
{
    const std::string position = status_position_label(doc);
    const std::span<const core::SelRange> extra = core::cursors_extra(doc);
    const core::SelRange& primary = doc.selection;
    // Adds up the primary and all extra ranges. A primary of 3 to 8 and one extra of 10 to 12 give
    // 5 + 2 = 7 characters in 2 selections; the count below includes the primary.
    std::uint64_t chars = primary.upper().value() - primary.lower().value();
    for (const core::SelRange& range : extra)
        chars += range.upper().value() - range.lower().value();
    const auto count = static_cast<std::int64_t>(extra.size() + 1);
    const auto selected = static_cast<std::int64_t>(chars);
    if (!extra.empty() && chars > 0)
        return message("workspace-status-selections-chars",
                       {{"count", count}, {"chars", selected}});
    if (!extra.empty())
        return message("workspace-status-selections", {{"count", count}});
    // Reached only without extra cursors, so a plain caret shows just its position and the line
    // counting below can rely on a non-empty selection.
    if (primary.is_caret())
        return position;
    const core::LineCol first = core::text_char_to_line_col(doc.text, primary.lower());
    const core::LineCol last = core::text_char_to_line_col(doc.text, primary.upper());
    std::uint64_t last_line = last.line.value();
    // A selection that ends at the start of a later line does not count that line.
    if (last.column.value() == 0 && last_line > first.line.value())
        --last_line;
    const auto lines = static_cast<std::int64_t>(last_line - first.line.value() + 1);
    if (lines == 1)
        return message("workspace-status-position-selected",
                       {{"position", position}, {"count", selected}});
    return message("workspace-status-position-lines",
                   {{"position", position}, {"lines", lines}, {"count", selected}});
}

std::string indent_status_label(bool spaces, std::uint64_t width, std::uint64_t tab_size)
{
    // Only one of the two numbers is shown: the indent width for spaces, the tab size for tabs.
    if (spaces)
        return message("workspace-status-spaces", {{"size", static_cast<std::int64_t>(width)}});
    static i18n::MessageCache cache;
    return fmt::format("{}: {}", i18n::get_localized_message(cache, "menu-tab-size"), tab_size);
}

std::string status_hex_text(const editor::HexView& hex)
{
    const std::string offset = fmt::format("0x{:X}", hex.head);
    const std::uint64_t low = std::min(hex.anchor, hex.head);
    const std::uint64_t high = std::max(hex.anchor, hex.head);
    // The selection covers the byte under the caret; the data may end before it.
    const std::uint64_t end = std::min(hex.size, high + 1);
    const std::uint64_t span = end > low ? end - low : 0;
    if (span > 1)
        return message("hex-status-selected",
                       {{"offset", offset}, {"count", static_cast<std::int64_t>(span)}});
    return message("hex-status-offset", {{"offset", offset}});
}

std::vector<StatusItem> status_editor_items(const WindowState& window)
{
    const editor::Document* doc = text_document(window);
    // Null here also covers a tab still loading and one that is not plain text. Only a hex view
    // among these gets items; the rest leave the group empty.
    if (doc == nullptr) {
        const editor::Document* hex = active_document(window);
        if (hex == nullptr || !hex->hex_view)
            return {};
        return {{status_hex_text(*hex->hex_view), 9, status_hit::position},
                {message("editor-encoding-hex"), 11, status_hit::encoding}};
    }
    // A tab with a special title has no file whose properties a menu could change.
    const bool special = doc->special_title.has_value();
    // Turns off clicking for tabs with a special title. The position item does not go through it
    // and stays clickable for them.
    auto hit = [&](std::uint8_t id) {
        return special ? status_no_hit : id;
    };
    std::vector<StatusItem> items;
    items.push_back({status_selection_text(*doc), 9, status_hit::position});
    const char* ending = "LF";
    if (doc->line_ending == core::LineEnding::CrLf)
        ending = "CRLF";
    else if (doc->line_ending == core::LineEnding::Cr)
        ending = "CR";
    items.push_back({ending, 10, hit(status_hit::line_ending)});
    const std::string encoding = editor::encoding_label_text(
        editor::encoding_short_label(doc->encoding),
        [](std::string_view id) { return i18n::format_localized_message_current(id, {}); });
    items.push_back({encoding, 11, hit(status_hit::encoding)});
    const core::IndentUnit unit = core::doc_indent_unit(*doc);
    // The configured width, or 4 when none is set, is passed along with the document, whose own
    // tab width may differ from it.
    const std::uint64_t tab_width =
        editor::doc_tab_width(*doc, window.config->editor_tab_width.value_or(k_default_tab_width));
    items.push_back({indent_status_label(unit.spaces, unit.width, tab_width), 12,
                     hit(status_hit::indentation)});
    items.push_back({doc->language.name, 13, hit(status_hit::language)});
    return items;
}

std::string status_git_label(const StatusGitHead* head)
{
    if (head == nullptr || head->name.empty())
        return {};
    const std::string name = display_safe_text(head->name);
    // Parentheses mark a detached head, whose name is a shortened commit id: "(1a2b3c4)" as
    // opposed to "main".
    return head->detached ? "(" + name + ")" : name;
}

std::optional<std::string> status_line_message(const WindowState& window)
{
    // A half-typed key chord hides the current notice, which shows again once the chord is no
    // longer pending, if it is still set.
    if (window.pending_chord)
        return message("cmd-chord-pending",
                       {{"key", format_key_chord(window.pending_chord->first)}});
    if (window.notices.status)
        return window.notices.status->text;
    return std::nullopt;
}

std::optional<StatusGitHead> read_repository_head(const std::string& folder)
{
    // Resolves ".." in the text of the path, so that each parent_path below really climbs one
    // folder.
    std::filesystem::path dir = std::filesystem::path(folder).lexically_normal();
    std::optional<std::filesystem::path> git_dir;
    while (!dir.empty()) {
        git_dir = git_dir_of(dir);
        // The nearest repository wins, so a nested one is named instead of the one around it. The
        // root folder is its own parent, which would loop forever without the second test; a
        // relative path ends by becoming empty.
        if (git_dir || dir == dir.parent_path())
            break;
        dir = dir.parent_path();
    }
    if (!git_dir)
        return std::nullopt;
    const std::optional<std::string> head = read_small_file(*git_dir / "HEAD");
    if (!head)
        return std::nullopt;
    const std::string line = trimmed(*head);
    constexpr std::string_view ref = "ref:";
    if (std::string_view(line).starts_with(ref)) {
        std::string name = trimmed(std::string_view(line).substr(ref.size()));
        constexpr std::string_view heads = "refs/heads/";
        // Only the branch prefix is cut: "refs/heads/feature/x" becomes "feature/x", while a ref
        // outside refs/heads keeps its full name.
        if (std::string_view(name).starts_with(heads))
            name.erase(0, heads.size());
        if (name.empty())
            return std::nullopt;
        return StatusGitHead{std::move(name), false};
    }
    // A detached HEAD holds a bare commit id: 40 hex digits for SHA-1, 64 for SHA-256, shortened
    // to 7 for display. Other content gives no head.
    if (line.size() >= 40 && all_hex(line))
        return StatusGitHead{line.substr(0, 7), true};
    return std::nullopt;
}

void paint_status_bar(WindowState& window, vorn::render::Canvas& canvas)
{
    const Rect bar = window.layout.status_strip;
    FrameState& frame = window.frame;
    if (bar.height <= 0 || bar.width <= 0 || window.theme == nullptr)
        return;
    // The background is filled before the check for a hidden bar, so the strip's area is covered
    // even when its content is switched off.
    fill_rounded(canvas, bar, window.theme->frame, 0);
    if (!window.status_bar_shown || canvas.font_system == nullptr)
        return;
    StatusBarState& state = frame.status_bar;
    state.hits.clear();
    // Runs before the git section is painted, so a read that has finished shows in this same
    // frame.
    git_probe_step(window);
    AnimationContext& animation = frame.animation;
    if (status_strip_tick(animation, frame.status_items))
        window.redraw = true;
    const bool animate = animations_allowed(animation);

    // With the bar's right end at 1000 this box spans 966 to 992 and the running edge starts at
    // 956. The lock button then spans 937 to 963 and moves the edge to 928.
    paint_bar_button(window, canvas, bar,
                     {{bar.right() - 34, bar.y + 4, 26, std::max(bar.height - 8, 0.0F)},
                      status_hit::settings,
                      58,
                      12.8F});
    float right = bar.right() - 44;
    const editor::Document* doc = text_document(window);
    // A read-only document gets no lock button; paint_badges shows its badge instead.
    if (doc != nullptr && !doc->read_only) {
        // A document that is not marked read-only can still carry a read-only message. The button
        // is then lit and uses icon 98, the same one as the read-only badge.
        const bool reason = editor::doc_read_only_message(*doc).has_value();
        paint_bar_button(window, canvas, bar,
                         {{right - 19, bar.y + 4, 26, std::max(bar.height - 8, 0.0F)},
                          status_hit::lock,
                          static_cast<std::uint16_t>(reason ? 98 : 148),
                          13.75F,
                          -0.5F,
                          reason});
        right -= 28;
    }

    StatusStripStyle style;
    style.theme = window.theme.get();
    style.hovered = frame.pointer.hovered;
    style.size = small_ui_font_size(frame);
    const std::vector<StatusItem> items = status_editor_items(window);
    right = status_strip_paint_group(canvas, animation, style, frame.status_items, animate,
                                     k_editor_kinds, items, bar, right, state.hits);
    if (doc != nullptr)
        right = paint_badges(window, canvas, bar, right, *doc);
    right = paint_git_section(window, canvas, bar, right, style, animate);
    // The strip's clickable items join the window's hit records.
    FrameHitLists& hits = frame.hits;
    // Runs after both groups have added their boxes to state.hits. The settings and lock buttons
    // are left out because paint_bar_button has already recorded them.
    for (const StatusHit& hit : state.hits) {
        if (hit.id != status_hit::settings && hit.id != status_hit::lock)
            record_hit(hits, hits.targets, hit.rect, bar,
                       ui_target_byte(UiTag::StatusItem, hit.id));
    }
    // Painted last because its width depends on the final right edge, after the editor items,
    // badges and branch have taken theirs.
    paint_status_message(window, canvas, bar, right);
    // Asked a second time because the groups painted since the first call work on the same item
    // states; motion still under way requests another frame.
    if (status_strip_tick(animation, frame.status_items))
        window.redraw = true;
}

} // namespace quorv::app
