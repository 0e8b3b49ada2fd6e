/*
 * Builds, fits and paints the bar that shows a document's path and the symbols around the caret,
 * and the dropdown a crumb opens. Painting drives it: paint_breadcrumbs makes the crumbs, gets
 * symbols from breadcrumb_outline, fits both to the width and records what it drew in the window's
 * BreadcrumbState. Opening a dropdown reads that record, so it works for crumbs of the last active
 * paint. Outline refreshes and folder listings run as jobs, and a later paint shows their results.
 */
#include "quorv-app/breadcrumbs/breadcrumbs.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/file_kind.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/tab_row_paths.h"
#include "quorv-app/view/widgets.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/symbols/document_symbols.h"
#include "quorv-i18n/localization.h"
#include "quorv-syntax/language.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <array>

namespace quorv::app {

namespace {

// Room for the icon between two crumbs. Fitting and painting both add it between neighbours, so a
// row of n crumbs holds n - 1 of them.
constexpr float k_separator = 20;
constexpr float k_file_icon = 17;
constexpr float k_symbol_icon = 16;
// Least width the path must get beyond its icon and "…" before symbols may share the bar.
constexpr float k_min_path = 60;
constexpr std::string_view k_ellipsis = "\xE2\x80\xA6";
// Outlines are read from rope texts up to this size; larger texts show no symbols.
constexpr std::size_t k_outline_byte_cap = 256 * 1024;
// Rows kept from one folder. The dropdown shows fewer, so the rest only decide the sorting and the
// "more" line.
constexpr std::size_t k_listing_cap = 200;
constexpr std::size_t k_dropdown_rows = 12;
constexpr float k_row_height = 24;
constexpr float k_dropdown_width = 260;
constexpr float k_shadow_height = 8;
constexpr std::uint16_t k_folder_icon = 54;

// The crumb is neither a folder nor a file, so painting gives it no icon and no click target.
PathCrumb collapsed_path_crumb(std::size_t index)
{
    PathCrumb crumb;
    crumb.text = std::string(k_ellipsis);
    crumb.index = index;
    return crumb;
}

SymbolCrumb collapsed_symbol_crumb()
{
    // Index -1 makes the crumb unclickable, and kind 255 means that it has no icon.
    return SymbolCrumb{-1, 255, std::string(k_ellipsis)};
}

// Separators are not included, unlike in breadcrumb_path_width; breadcrumb_fit subtracts them
// itself.
float symbols_width(const CrumbMeasure& measure, std::span<const SymbolCrumb> symbols)
{
    float width = 0;
    for (const SymbolCrumb& symbol : symbols)
        width += measure.width(symbol.name) + (symbol.kind != 255 ? k_symbol_icon : 0);
    return width;
}

bool outline_language(std::string_view id)
{
    return id != "json" && id != "yaml" && id != "toml";
}

// Touches no window state, so it can run on the pool as well as during a paint.
std::vector<CrumbSymbol> read_outline(const core::Rope& rope, const syntax::LanguageDef& language)
{
    std::vector<CrumbSymbol> symbols;
    for (const editor::OutlineSymbol& symbol : editor::document_symbols(rope, language))
        symbols.push_back(
            {symbol.name, symbol.line, symbol.depth, static_cast<std::uint8_t>(symbol.kind)});
    return symbols;
}

/// Reads the outline of the document's current text on the pool; the result replaces the
/// cached one when it arrives.
void start_outline_job(WindowState& window, CrumbOutline& outline, std::uint64_t version,
                       const core::Rope& rope, const syntax::LanguageDef* language)
{
    // Set before the job is queued: it stops breadcrumb_outline from starting a second read, and
    // the result is checked against it on arrival.
    outline.job_version = version;
    // Filled by the job and emptied by the window action; shared ownership keeps it alive for
    // whichever runs last.
    auto slot = std::make_shared<std::vector<CrumbSymbol>>();
    const std::uint64_t id = outline.document;
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, id, version](WindowState& target) {
                        // The entry is looked up again by id, because the list may have grown,
                        // shrunk or moved while the job ran.
                        std::vector<CrumbOutline>& outlines = target.frame.breadcrumbs.outlines;
                        auto found =
                            std::find_if(outlines.begin(), outlines.end(),
                                         [&](const CrumbOutline& o) { return o.document == id; });
                        // The result is dropped when the document's entry is gone or no longer
                        // waits for this version. A language change, for example, puts in a new
                        // entry with no job version.
                        if (found == outlines.end() || found->job_version != version)
                            return;
                        // Cleared even when the symbols are unchanged, or no later read could
                        // start. If the text has moved on from version 5 to 7 meanwhile, the entry
                        // becomes version 5 and a later paint asks for 7.
                        found->job_version.reset();
                        found->version = version;
                        // Most edits leave the outline as it was: nothing to repaint then,
                        // and otherwise only the bar (a whole frame per keystroke would undo
                        // the typing repaint's narrowing).
                        if (found->symbols == *slot)
                            return;
                        found->symbols = std::move(*slot);
                        if (target.picker)
                            mark_redraw(target);
                        else
                            target.frame.damage.rects.push_back(target.frame.breadcrumbs.bar);
                    })));
    run_window_job(
        window, JobPlace::Pool, [slot, rope, language]() { *slot = read_outline(rope, *language); },
        std::move(wake));
}

// The functions hold the font system by reference, so the result must not outlive it. Both use the
// same size, so the fitted widths match the text that is drawn.
CrumbMeasure measure_for(vorn::render::FontSystem& fonts, float size)
{
    return {
        [&fonts, size](std::string_view text) {
            return vorn::render::text_measure_width(fonts, ui_font(size), text);
        },
        [&fonts, size](std::string_view text, float width) {
            return ellipsize_to_width(fonts, text, EllipsisPlace::Middle, size, width);
        },
    };
}

/// The symbols at the depth of `index` under the same parent, for a symbol crumb's dropdown.
std::vector<CrumbRow> sibling_rows(std::span<const CrumbSymbol> symbols, std::size_t index)
{
    std::vector<CrumbRow> rows;
    // The outline may have been replaced since the crumb was painted, so the index can be out of
    // range.
    if (index >= symbols.size())
        return rows;
    // Walks back to the nearest shallower symbol, the parent, then forward until the depth falls
    // below the crumb's. With depths 0, 1, 2, 1, 0, 1 and index 3, the scan starts at 1 and stops
    // at 4, giving symbols 1 and 3.
    const std::uint64_t depth = symbols[index].depth;
    std::size_t first = 0;
    for (std::size_t i = index; i-- > 0;) {
        if (symbols[i].depth < depth) {
            first = i + 1;
            break;
        }
    }
    for (std::size_t i = first; i < symbols.size() && symbols[i].depth >= depth; ++i) {
        if (symbols[i].depth == depth)
            rows.push_back({symbols[i].name, false, symbols[i].kind});
    }
    return rows;
}

/// Lists a folder for its crumb's dropdown: folders first, then files, each by name.
CrumbListing list_folder(const std::string& path)
{
    CrumbListing listing;
    // Remote folders are not read; the dropdown shows the same line as for a folder that could not
    // be opened.
    if (backend::path_is_remote(path)) {
        listing.failed = true;
        return listing;
    }
    backend::IoResult<backend::DirEntries> entries = backend::backend_read_dir(path);
    if (!entries) {
        listing.failed = true;
        return listing;
    }
    while (std::optional<backend::IoResult<backend::DirEntry>> next =
               backend::dir_entries_next(*entries)) {
        // An entry that cannot be read is skipped and the listing goes on.
        if (!*next)
            continue;
        // Exactly 200 entries fill the list without setting `more`; the next readable one sets it.
        // The cap applies in the order entries are read, before sorting.
        if (listing.rows.size() == k_listing_cap) {
            listing.more = true;
            break;
        }
        listing.rows.push_back(
            {display_safe_text((*next)->name), (*next)->kind == backend::FileKind::Directory, 255});
    }
    // Names compare byte by byte, so "Zoo" comes before "apple".
    std::sort(listing.rows.begin(), listing.rows.end(), [](const CrumbRow& a, const CrumbRow& b) {
        if (a.folder != b.folder)
            return a.folder;
        return a.text < b.text;
    });
    return listing;
}

/// A shadow fading downwards over `rect`, one device-independent pixel row at a time.
void paint_bar_shadow(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect)
{
    const Rgba& shadow = theme.shadow;
    for (float row = 0; row < rect.height; ++row) {
        // The fade is squared, so the shadow thins out quickly: over 8 rows the first has 0.55 of
        // the theme's alpha and the fifth about 0.14.
        const float fade = 1 - row / rect.height;
        fill_rounded(canvas, {rect.x, rect.y + row, rect.width, 1},
                     with_alpha(shadow, shadow.a * 0.55F * fade * fade), 0);
    }
}

std::string message(std::string_view id)
{
    return i18n::format_localized_message_current(id, {});
}

} // namespace

std::uint8_t symbol_glyph(std::uint8_t kind)
{
    // Kinds 2 to 6 become glyphs 1 to 5, and everything else, including 255, becomes 0. The range
    // check also keeps the subtraction from wrapping.
    return kind >= 2 && kind <= 6 ? static_cast<std::uint8_t>(kind - 1) : 0;
}

Rgba symbol_colour(const Theme& theme, std::uint8_t glyph)
{
    switch (glyph) {
    case 1:
        return theme.warning;
    case 2:
        return theme.git_added;
    case 3:
        return theme.git_modified;
    case 4:
    case 5:
        return theme.text_dim;
    default:
        return theme.accent;
    }
}

// Returns the cached outline, possibly of an older version, or null when the document can have
// none. The pointer leads into the outline list, so it is valid only until that list changes.
const CrumbOutline* breadcrumb_outline(WindowState& window, const editor::Document& doc)
{
    BreadcrumbState& state = window.frame.breadcrumbs;
    if (!outline_language(doc.language.id))
        return nullptr;
    const core::Rope* rope = doc.text.find_rope();
    if (rope == nullptr || rope->len_bytes().value() > k_outline_byte_cap)
        return nullptr;
    const syntax::LanguageDef* language = syntax::syntax_builtin_language_by_id(doc.language.id);
    if (language == nullptr)
        return nullptr;
    auto found = std::find_if(state.outlines.begin(), state.outlines.end(),
                              [&](const CrumbOutline& o) { return o.document == doc.id; });
    // A document without an entry, or with a new language, is read at once, so its first paint
    // already has symbols. The size cap limits how long that can hold up the paint.
    if (found == state.outlines.end() || found->language != doc.language.id) {
        CrumbOutline outline{doc.id, doc.version, doc.language.id, read_outline(*rope, *language),
                             std::nullopt};
        // Replacing the entry in place keeps one per document and forgets a running job, whose
        // result is then ignored.
        if (found != state.outlines.end()) {
            *found = std::move(outline);
            return &*found;
        }
        state.outlines.push_back(std::move(outline));
        return &state.outlines.back();
    }
    // While a job is pending no other is started, even if the text changes again; the old outline
    // is returned meanwhile.
    if (found->version != doc.version && !found->job_version) {
        // While the user types, the last outline stays: the read waits for a pause.
        const core::MonoTime due = mono_after(window.input.blink_start, k_outline_pause);
        if (window.clock->now() < due) {
            // Recorded for breadcrumbs_idle, which asks for a new paint of the bar once the pause
            // has passed.
            state.outline_due = due;
            return &*found;
        }
        start_outline_job(window, *found, doc.version, *rope, language);
    }
    return &*found;
}

// Returns the time at which it needs to be called again, or nothing when no outline read is being
// held back.
std::optional<core::MonoTime> breadcrumbs_idle(WindowState& window, core::MonoTime now)
{
    BreadcrumbState& state = window.frame.breadcrumbs;
    if (!state.outline_due)
        return std::nullopt;
    if (now < *state.outline_due)
        return state.outline_due;
    // Painting the bar starts the read (or defers it again after newer input).
    state.outline_due.reset();
    // A bar that has no area yet has nothing to repaint.
    if (state.bar.width > 0 && state.bar.height > 0)
        window.frame.damage.rects.push_back(state.bar);
    return std::nullopt;
}

// Splits the part of the path below the root into folder crumbs and a final file crumb. A missing
// or empty path gives no crumbs.
std::vector<PathCrumb> breadcrumb_path_crumbs(std::optional<std::string_view> path,
                                              std::optional<std::string_view> root)
{
    std::vector<PathCrumb> crumbs;
    if (!path || path->empty())
        return crumbs;
    // Trailing slashes are cut so that "/w/" and "/w" act alike; a lone "/" is kept.
    std::string_view base = root.value_or("");
    while (base.size() > 1 && base.ends_with('/'))
        base.remove_suffix(1);
    // The character after the root must be a slash, so the root "/home/a" does not claim
    // "/home/ab/c". A path equal to the root is not inside it either.
    const bool inside = !base.empty() && path->size() > base.size() && path->starts_with(base) &&
                        (base == "/" || (*path)[base.size()] == '/');
    // Outside the root, or without one, the whole path becomes a single file crumb with no folders
    // to open.
    if (!inside) {
        PathCrumb file;
        file.text = std::string(*path);
        file.file = true;
        crumbs.push_back(std::move(file));
        return crumbs;
    }
    std::string_view rest = path->substr(base == "/" ? 1 : base.size() + 1);
    // Grows into the full path of each folder. For "/w/src/a.cpp" under "/w", the crumbs are "src"
    // with path "/w/src" and then "a.cpp". For the root "/" it starts empty, so the first folder
    // does not get two slashes.
    std::string folder(base == "/" ? "" : base);
    while (!rest.empty()) {
        const std::size_t cut = rest.find('/');
        const std::string_view name = rest.substr(0, cut);
        PathCrumb crumb;
        crumb.text = std::string(name);
        crumb.index = crumbs.size();
        if (cut == std::string_view::npos) {
            crumb.file = true;
            crumbs.push_back(std::move(crumb));
            break;
        }
        folder += '/';
        folder += name;
        // A doubled slash gives an empty name, which makes no crumb; indexes stay consecutive
        // because they count crumbs, not slashes.
        if (!name.empty()) {
            crumb.folder = true;
            crumb.path = folder;
            crumbs.push_back(std::move(crumb));
        }
        rest.remove_prefix(cut + 1);
    }
    return crumbs;
}

std::vector<std::size_t> breadcrumb_symbol_chain(std::span<const CrumbSymbol> symbols,
                                                 std::uint64_t line)
{
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < symbols.size() && symbols[i].line <= line; ++i) {
        while (!chain.empty() && symbols[chain.back()].depth >= symbols[i].depth)
            chain.pop_back();
        chain.push_back(i);
    }
    return chain;
}

float breadcrumb_path_width(const CrumbMeasure& measure, std::span<const PathCrumb> crumbs)
{
    float width = 0;
    for (const PathCrumb& crumb : crumbs)
        width += measure.width(crumb.text) + (crumb.file ? k_file_icon : 0);
    // The check keeps the unsigned size() - 1 from wrapping for an empty list.
    if (!crumbs.empty())
        width += k_separator * static_cast<float>(crumbs.size() - 1);
    return width;
}

// Picks the first form that fits, from the full path down to "…" and the file, measuring each
// candidate whole.
std::vector<PathCrumb> breadcrumb_layout_path(const CrumbMeasure& measure,
                                              std::span<const PathCrumb> crumbs, float width)
{
    std::vector<PathCrumb> all(crumbs.begin(), crumbs.end());
    if (crumbs.size() <= 1 || breadcrumb_path_width(measure, all) <= width)
        return all;
    // For a, b, c and file d, the forms tried in order are "a … c d", "a … d", "… c d" and "… d".
    const std::size_t n = crumbs.size();
    // The first crumb stays while the middle folders collapse from the left...
    for (std::size_t hidden_end = 2; hidden_end < n; ++hidden_end) {
        std::vector<PathCrumb> list{crumbs[0], collapsed_path_crumb(1)};
        list.insert(list.end(), crumbs.begin() + static_cast<std::ptrdiff_t>(hidden_end),
                    crumbs.end());
        if (breadcrumb_path_width(measure, list) <= width)
            return list;
    }
    // ...then it goes too, until only the file is left after the "…".
    for (std::size_t first = 1; first + 1 < n; ++first) {
        std::vector<PathCrumb> list{collapsed_path_crumb(0)};
        list.insert(list.end(), crumbs.begin() + static_cast<std::ptrdiff_t>(first + 1),
                    crumbs.end());
        if (breadcrumb_path_width(measure, list) <= width)
            return list;
    }
    // Returned even if it is too wide, in which case painting clips it. With two crumbs neither
    // loop runs, and this is the only shortened form.
    return {collapsed_path_crumb(0), crumbs.back()};
}

// Chooses which symbols stay beside the path: as many as fit whole, then a shortened last symbol,
// then none.
CrumbFit breadcrumb_fit(const CrumbMeasure& measure, std::vector<PathCrumb> path,
                        std::vector<SymbolCrumb> symbols, float bar_width)
{
    // The 28 is a margin of 14 on each side; paint_breadcrumbs uses the same figure and starts at
    // 14, so the two must change together.
    const float room = std::max(bar_width - 28, 0.0F);
    if (symbols.empty() || path.empty())
        return {breadcrumb_layout_path(measure, path, room), {}};
    const float ellipsis = measure.width(k_ellipsis);
    // What the path needs at its shortest, apart from the file name: the icon, plus "…" and a
    // separator when there are folders to collapse.
    const float reserve = path.size() == 1 ? k_file_icon : ellipsis + k_separator + k_file_icon;
    // `k` is the number of outer symbols folded into one "…"; the innermost stays in every
    // attempt.
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        std::vector<SymbolCrumb> list;
        if (k > 0)
            list.push_back(collapsed_symbol_crumb());
        list.insert(list.end(), symbols.begin() + static_cast<std::ptrdiff_t>(k), symbols.end());
        // One separator stands between path and symbols, and one between each pair of symbols.
        // With a room of 400 and two symbols taking 120 together, the path gets 400 - 20 - 20 -
        // 120 = 240.
        const float path_room = room - k_separator -
                                k_separator * static_cast<float>(list.size() - 1) -
                                symbols_width(measure, list);
        if (path_room >= k_min_path + reserve)
            return {breadcrumb_layout_path(measure, path, path_room), std::move(list)};
    }

    // Only the last symbol beside a collapsed path, when even that has room.
    const float lead = symbols.size() > 1 ? ellipsis + k_separator : 0;
    // Fixed parts beside the two names. With "…" 10 wide, several folders and several symbols,
    // this is 30 + 47 + 20 + 16 = 113, so a room of 300 leaves 187 for the names.
    const float needed = lead + reserve + k_separator + k_symbol_icon;
    const bool with_lead = lead > 0 && room - needed >= k_min_path;
    // When room is short, the "…" before the symbol is given up first, and its width goes to the
    // names.
    const float space = with_lead ? room - needed : room - (reserve + k_separator + k_symbol_icon);
    if (space < k_min_path)
        return {breadcrumb_layout_path(measure, path, room), {}};
    CrumbFit fit;
    if (path.size() > 1)
        fit.path = {collapsed_path_crumb(0), path.back()};
    else
        fit.path = {path.back()};
    PathCrumb& file = fit.path.back();
    // The file name gets at most 45% of the space and the symbol the rest: of 200, that is 90 and
    // 110.
    file.text = measure.shorten(file.text, 0.45F * space);
    if (with_lead)
        fit.symbols.push_back(collapsed_symbol_crumb());
    SymbolCrumb last = symbols.back();
    last.name = measure.shorten(last.name, std::max(space - 0.45F * space, 0.0F));
    fit.symbols.push_back(std::move(last));
    return fit;
}

// Cuts the bar off the top of `content` and returns it. When it returns nothing, `content` is
// unchanged and the pane keeps its full area.
std::optional<Rect> breadcrumb_take_bar(const WindowState& window, const PaneView& pane,
                                        Rect& content)
{
    // An unset option counts as on.
    if (!window.config->editor_breadcrumbs.value_or(true) || pane.document == nullptr)
        return std::nullopt;
    const editor::Document& doc = *pane.document;
    // Ordinary documents only: special tabs (terminals, logs, diffs) keep their whole area.
    if (doc.special_title || !doc.path)
        return std::nullopt;
    // The pane must be taller than the bar, so that some height is left for the text.
    if (content.width <= 0 || content.height <= breadcrumb_bar_height)
        return std::nullopt;
    const Rect bar{content.x, content.y, content.width, breadcrumb_bar_height};
    content.y += breadcrumb_bar_height;
    content.height = std::max(content.height - breadcrumb_bar_height, 0.0F);
    return bar;
}

void draw_symbol_kind_icon(vorn::render::Canvas& canvas, std::uint8_t glyph, const Rect& clip,
                           const Rgba& colour, float x, float y)
{
    constexpr std::array<std::uint16_t, 6> icons = {33, 10, 6, 139, 146, 7};
    // Glyphs past the end of the table use its last icon instead of reading beyond it.
    draw_icon(canvas, icons[std::min<std::size_t>(glyph, icons.size() - 1)], colour, clip, x + 6,
              y + 7.5F, 11, 0, 1.25F);
}

void paint_breadcrumbs(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane,
                       const Rect& bar, bool active)
{
    // Another pane's crumbs go to a record of their own that nothing reads.
    BreadcrumbState drawn_only;
    BreadcrumbState& state = active ? window.frame.breadcrumbs : drawn_only;
    // Cleared before the early returns, so that a bar that is not painted leaves no crumbs for
    // breadcrumb_open_dropdown to find.
    state.hits.clear();
    state.document.reset();
    if (bar.width <= 0 || bar.height <= 0 || pane.document == nullptr ||
        canvas.font_system == nullptr)
        return;
    const editor::Document& doc = *pane.document;
    // Forgets outlines of closed documents. It has to come before breadcrumb_outline, whose
    // returned pointer an erase could invalidate.
    std::erase_if(state.outlines, [&](const CrumbOutline& outline) {
        return !editor::docs_find_id(window.docs, outline.document);
    });
    const Theme& theme = *window.theme;
    fill_rounded(canvas, bar, theme.card, 0);

    std::optional<std::string_view> root;
    if (window.docs.workspace)
        root = window.docs.workspace->root;
    std::vector<PathCrumb> path = breadcrumb_path_crumbs(
        doc.path ? std::optional<std::string_view>(*doc.path) : std::nullopt, root);
    if (path.empty())
        return;
    std::vector<SymbolCrumb> chain;
    // The outline cache belongs to the window even when an inactive pane is painted, so two panes
    // on one document share a single read.
    if (const CrumbOutline* outline = breadcrumb_outline(window, doc)) {
        const std::uint64_t line = core::text_char_to_line(doc.text, doc.selection.head).value();
        for (const std::size_t i : breadcrumb_symbol_chain(outline->symbols, line))
            chain.push_back({static_cast<std::int64_t>(i), outline->symbols[i].kind,
                             display_safe_text(outline->symbols[i].name)});
    }
    // Only the shown text is changed; crumb.path keeps the real folder name, which the dropdown
    // needs to read the folder.
    for (PathCrumb& crumb : path)
        crumb.text = display_safe_text(crumb.text);
    // The full lists are copied here, before fitting consumes them, so a folder can be looked up
    // by its index whatever part of the path is drawn.
    state.document = doc.id;
    state.bar = bar;
    state.path = path;
    state.symbols = chain;

    const float size = small_ui_font_size(window.frame);
    const CrumbMeasure measure = measure_for(*canvas.font_system, size);
    const CrumbFit fit = breadcrumb_fit(measure, std::move(path), std::move(chain), bar.width);
    const float room = std::max(bar.width - 28, 0.0F);
    // Reaches 5 units past the text on both sides, which leaves room for the hover boxes. For a
    // bar 228 wide at 0, text runs from 14 to 214 and the clip from 9 to 219.
    const Rect clip{bar.x + 9, bar.y, std::max(room + 10, 0.0F), bar.height};
    const float cy = bar.y + bar.height / 2;
    const std::size_t count = fit.path.size() + fit.symbols.size();
    const UiTarget& hovered = pane.hovered;
    FrameHitLists& hits = window.frame.hits;
    float x = bar.x + 14;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            draw_icon(canvas, 12, theme.text_dim, clip, x + 10, cy, 8.25F, 0, 1.2F);
            x += k_separator;
        }
        const bool is_path = i < fit.path.size();
        const PathCrumb* crumb = is_path ? &fit.path[i] : nullptr;
        const SymbolCrumb* symbol = is_path ? nullptr : &fit.symbols[i - fit.path.size()];
        const std::string& text = is_path ? crumb->text : symbol->name;
        // Collapsed crumbs and the file fail this test, so folders and real symbols are what can
        // be opened.
        const bool clickable = is_path ? crumb->folder : symbol->index >= 0;
        const std::uint64_t group = is_path ? crumb_group_path : crumb_group_symbol;
        const std::uint64_t index =
            is_path ? crumb->index
                    : static_cast<std::uint64_t>(std::max<std::int64_t>(symbol->index, 0));
        const bool file_icon = is_path && crumb->file;
        const bool glyph_icon = !is_path && symbol->kind != 255;
        const float icon_width = file_icon ? k_file_icon : (glyph_icon ? k_symbol_icon : 0);
        const float name_width = measure.width(text);
        const bool is_hovered = active && clickable && hovered.tag == UiTag::Breadcrumb &&
                                hovered.w1 == group && hovered.w2 == index;
        const bool is_open = clickable && state.dropdown && state.dropdown->group == group &&
                             state.dropdown->index == index;
        if (clickable) {
            const Rect box{x - 5, bar.y + 2, name_width + icon_width + 10,
                           std::max(bar.height - 4, 0.0F)};
            if (is_open || is_hovered)
                fill_rounded(canvas, box, is_open ? theme.card_raise_2 : theme.card_raise_1, 6,
                             clip);
            // Recorded after clipping, so a crumb pushed fully out of the bar cannot be opened or
            // anchor a dropdown.
            const Rect visible = rect_intersect(box, clip);
            if (rect_has_area(visible))
                state.hits.push_back({visible, group, index});
            if (active)
                record_hit(hits, hits.targets, box, clip,
                           ui_target_words(UiTag::Breadcrumb, group, index));
        }
        if (file_icon) {
            const FileKindIcon icon =
                file_kind_icon(file_kind_by_name(document_icon_name(doc)), theme.dark);
            draw_file_kind_icon(canvas, icon, clip, icon.tint, x, cy - 7.5F);
        } else if (glyph_icon) {
            const std::uint8_t glyph = symbol_glyph(symbol->kind);
            draw_symbol_kind_icon(canvas, glyph, clip, symbol_colour(theme, glyph), x, cy - 7.5F);
        }
        // The innermost crumb is drawn brighter even when the pointer is elsewhere.
        const bool bright = i + 1 == count || is_hovered || is_open;
        draw_label_centered(canvas, x + icon_width, bar, text,
                            bright ? theme.text_muted : theme.text_dim, size, clip);
        x += icon_width + name_width;
    }

    // Text scrolled under the bar slides beneath a soft shadow.
    if (doc.scroll_top > 0.01)
        paint_bar_shadow(canvas, theme, {bar.x, bar.bottom(), bar.width, k_shadow_height});

    if (CrumbDropdown* open = state.dropdown ? &*state.dropdown : nullptr) {
        // The active pane now shows another document, so the dropdown's rows no longer belong to
        // this bar.
        if (open->document != doc.id) {
            state.dropdown.reset();
            return;
        }
        // The anchor follows the bar when the layout changes. If the crumb itself is no longer
        // drawn, its last horizontal position is kept.
        open->anchor.y = bar.y;
        open->anchor.height = bar.height;
        for (const CrumbHit& hit : state.hits) {
            if (hit.group != open->group || hit.index != open->index)
                continue;
            open->anchor.x = hit.rect.x;
            const bool file_crumb =
                open->group == crumb_group_path && open->index + 1 == state.path.size();
            open->text_x = hit.rect.x + 5 +
                           (file_crumb ? k_file_icon
                                       : (open->group == crumb_group_symbol ? k_symbol_icon : 5));
        }
    }
}

// Opens the dropdown of a painted crumb, or closes it when that same one is already open. Returns
// false, with nothing changed, when the crumb was not part of the last active paint.
bool breadcrumb_open_dropdown(WindowState& window, std::uint64_t group, std::uint64_t index)
{
    BreadcrumbState& state = window.frame.breadcrumbs;
    if (state.dropdown && state.dropdown->group == group && state.dropdown->index == index) {
        state.dropdown.reset();
        mark_redraw(window);
        return true;
    }
    const auto hit = std::find_if(state.hits.begin(), state.hits.end(), [&](const CrumbHit& h) {
        return h.group == group && h.index == index;
    });
    if (hit == state.hits.end() || !state.document)
        return false;
    CrumbDropdown dropdown;
    dropdown.group = group;
    dropdown.index = index;
    dropdown.document = *state.document;
    dropdown.anchor = {hit->rect.x, state.bar.y, hit->rect.width, state.bar.height};
    dropdown.text_x = hit->rect.x + 5 + (group == crumb_group_symbol ? k_symbol_icon : 5);
    if (group == crumb_group_symbol) {
        const auto outline =
            std::find_if(state.outlines.begin(), state.outlines.end(),
                         [&](const CrumbOutline& o) { return o.document == *state.document; });
        // Symbol rows come from the cached outline, so this listing is ready at once; without an
        // outline it stays empty and the dropdown says so.
        CrumbListing listing;
        if (outline != state.outlines.end())
            listing.rows = sibling_rows(outline->symbols, index);
        dropdown.listing = std::move(listing);
    } else {
        const auto crumb =
            std::find_if(state.path.begin(), state.path.end(),
                         [&](const PathCrumb& c) { return c.index == index && c.folder; });
        if (crumb == state.path.end())
            return false;
        dropdown.pending = std::make_shared<Guarded<std::optional<CrumbListing>>>();
        // The job owns its share of the slot and a copy of the path. If the dropdown is closed or
        // replaced before it ends, it writes into a slot that nobody reads.
        UniqueJob body = [slot = dropdown.pending, folder = crumb->path]() mutable {
            CrumbListing listing = list_folder(folder);
            slot->with_lock([&](std::optional<CrumbListing>& out) { out = std::move(listing); });
        };
        // Stored before the job is queued, so the redraw sent with the job finds the dropdown and
        // its slot in place.
        state.dropdown = std::move(dropdown);
        run_window_job(window, file_job_place(window), std::move(body),
                       AppMessage(AppMessageKind::Redraw));
        mark_redraw(window);
        return true;
    }
    state.dropdown = std::move(dropdown);
    mark_redraw(window);
    return true;
}

void paint_breadcrumb_dropdown(WindowState& window, vorn::render::Canvas& canvas)
{
    BreadcrumbState& state = window.frame.breadcrumbs;
    if (!state.dropdown || canvas.font_system == nullptr)
        return;
    CrumbDropdown& open = *state.dropdown;
    // The result is moved out of the slot under its lock and kept, so later paints use the stored
    // listing.
    if (!open.listing && open.pending) {
        std::optional<CrumbListing> done = open.pending->with_lock(
            [](std::optional<CrumbListing>& slot) { return std::exchange(slot, std::nullopt); });
        if (done) {
            open.listing = std::move(done);
            open.pending.reset();
        }
    }
    // A folder's dropdown stays invisible until its listing has arrived.
    if (!open.listing)
        return;
    const CrumbListing& listing = *open.listing;
    const Theme& theme = *window.theme;
    const float size = small_ui_font_size(window.frame);
    // A null row marks a message line, drawn dim and without an icon. The pointers lead into the
    // listing, which must stay unchanged during this paint.
    std::vector<std::pair<std::string, const CrumbRow*>> lines;
    if (listing.failed)
        lines.emplace_back(message("workspace-breadcrumb-read-failed"), nullptr);
    else if (listing.rows.empty())
        lines.emplace_back(message("workspace-breadcrumb-empty"), nullptr);
    for (std::size_t i = 0; i < listing.rows.size() && i < k_dropdown_rows; ++i)
        lines.emplace_back(listing.rows[i].text, &listing.rows[i]);
    // One closing line covers both limits: rows beyond the twelve shown, and entries that
    // list_folder did not keep.
    if (listing.more || listing.rows.size() > k_dropdown_rows)
        lines.emplace_back(message("workspace-breadcrumb-more"), nullptr);

    const float left = open.anchor.x - 4;
    // Each line adds 24 to the 8 units of padding, so twelve rows and the closing line make a
    // panel 320 high.
    const Rect panel{left, open.anchor.bottom() + 2, k_dropdown_width,
                     8 + k_row_height * static_cast<float>(lines.size())};
    paint_floating_panel(canvas, theme, panel, 8);
    fill_rounded(canvas, panel, theme.popup, 8);
    float y = panel.y + 4;
    for (const auto& [text, row] : lines) {
        const Rect line{panel.x + 4, y, panel.width - 8, k_row_height};
        float x = open.text_x;
        // Folder listings set kind 255, so any other value means a symbol row.
        if (row != nullptr && row->kind != 255) {
            const std::uint8_t glyph = symbol_glyph(row->kind);
            draw_symbol_kind_icon(canvas, glyph, line, symbol_colour(theme, glyph), line.x + 6,
                                  line.y + line.height / 2 - 7.5F);
            x = line.x + 6 + k_symbol_icon;
        } else if (row != nullptr && row->folder) {
            draw_icon(canvas, k_folder_icon, theme.text_muted, line, line.x + 12,
                      line.y + line.height / 2, 12, 0, 1.25F);
            x = line.x + 6 + k_file_icon;
        } else if (row != nullptr) {
            const FileKindIcon icon = file_kind_icon(file_kind_by_name(row->text), theme.dark);
            draw_file_kind_icon(canvas, icon, line, icon.tint, line.x + 6,
                                line.y + line.height / 2 - 7.5F);
            x = line.x + 6 + k_file_icon;
        } else {
            x = line.x + 6;
        }
        draw_label_centered(canvas, x, line, text, row != nullptr ? theme.text : theme.text_dim,
                            size, line);
        y += k_row_height;
    }
    // The panel is recorded as one target of kind None, clipped to the window; its rows get no
    // targets of their own.
    record_hit(window.frame.hits, window.frame.hits.targets, panel, window.layout.window,
               ui_target(UiTag::None));
}

} // namespace quorv::app
