/*
 * Runs the floating list whose rows come from the text in its query field: files, commands,
 * symbols or a jump to a line. picker_open builds the state, and later query edits go through
 * picker_query_changed to refresh_items, which computes the rows, copies their shape into the
 * layout inputs and then refreshes the window. A row is stored as an index whose meaning depends
 * on the mode, so the accepting code reads the mode from the same query that produced the rows.
 * Closing destroys the picker state, so the accept paths copy what they need out of it first.
 */
#include "quorv-app/picker/picker.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/app/window_system.h"
#include "quorv-app/commands/command_available.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/reveal.h"
#include "quorv-app/picker/file_listing.h"
#include "quorv-app/picker/fuzzy.h"
#include "quorv-app/picker/picker_layout.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/workspace/open_road.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/symbols/document_symbols.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorv::app {

namespace {

/// At most this many file rows are listed.
constexpr std::size_t k_file_rows = 200;
/// At most this many commands are remembered as recently run from the picker.
constexpr std::size_t k_recent_commands = 5;
/// Symbols are read on the event loop only for texts up to this size.
constexpr std::uint64_t k_symbol_text_cap = 256 * 1024;
/// Moves closer together than this speed the selection highlight up.
constexpr std::chrono::milliseconds k_quick_move{120};

std::int64_t millis_between(const core::MonoTime& from, const core::MonoTime& to)
{
    // Both times become whole nanoseconds before subtracting, so no borrow between the two fields
    // is needed: from 1 s 900,000,000 ns to 2 s 50,000,000 ns gives 150,000,000 ns, which is 150
    // ms. The division drops fractions of a millisecond.
    const auto nanos = [](const core::MonoTime& t) {
        return static_cast<std::int64_t>(t.seconds) * 1'000'000'000 + t.nanos;
    };
    return (nanos(to) - nanos(from)) / 1'000'000;
}

const editor::Document* active_document(const WindowState& window)
{
    // The index must lie below open_count as well as inside the container, so an entry at or past
    // open_count does not count as the active document. The result points into window.docs.docs
    // rather than to a copy.
    if (!window.docs.active || *window.docs.active >= window.docs.docs.size() ||
        *window.docs.active >= window.docs.open_count)
        return nullptr;
    return &window.docs.docs[*window.docs.active];
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

PickerMode mode_of_query(std::string_view query)
{
    // ">" and "@" must be the very first character, while ":" may follow spaces or tabs: "  :12"
    // goes to a line, but " >x" is a file query. A colon later in the text, as in "a.cpp:12",
    // stays in file mode, where file_items splits off the position.
    if (query.starts_with('>'))
        return PickerMode::Commands;
    if (query.starts_with('@'))
        return PickerMode::Symbols;
    if (trim(query).starts_with(':'))
        return PickerMode::GoToLine;
    return PickerMode::Files;
}

/// The symbols of the active document, read once per picker from texts small enough.
PickerSymbols read_symbols(const WindowState& window)
{
    PickerSymbols out;
    const editor::Document* doc = active_document(window);
    if (doc == nullptr) {
        out.no_document = true;
        return out;
    }
    const core::Rope* rope = doc->text.find_rope();
    // A document without a rope is reported the same way as one over the cap. A text of exactly
    // 262,144 bytes is still read.
    if (rope == nullptr || rope->len_bytes().value() > k_symbol_text_cap) {
        out.too_large = true;
        return out;
    }
    // With no built-in language of that id the list stays empty and neither flag is set, which
    // keeps this case distinct from a missing document or a text over the cap.
    const syntax::LanguageDef* language = syntax::syntax_builtin_language_by_id(doc->language.id);
    if (language == nullptr)
        return out;
    out.symbols = editor::document_symbols(*rope, *language);
    out.hierarchical = std::any_of(out.symbols.begin(), out.symbols.end(), [](const auto& s) {
        return s.kind == editor::SymbolKind::Heading || s.kind == editor::SymbolKind::Section;
    });
    return out;
}

// A matched candidate before ranking. The item is an index into the command order, the symbols or
// the file entries, depending on who fills it.
struct Scored {
    std::uint32_t score = 0;
    std::uint64_t item = 0;
};

/// Best score first; ties keep their order.
std::vector<std::uint64_t> by_score(std::vector<Scored>& scored)
{
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<std::uint64_t> items;
    items.reserve(scored.size());
    for (const Scored& s : scored)
        items.push_back(s.item);
    return items;
}

/// The picker lists only commands that can run now: available, and with a feature behind them
/// (a command the window cannot carry out yet is left out rather than listed as doing nothing).
bool offered(const AvailabilityFacts& facts, CommandId id)
{
    return command_has_handler(id) && command_available_with(facts, id);
}

void command_items(const WindowState& window, OverlayPicker& picker)
{
    // Strips all leading ">" characters and then the blanks around the rest, so ">>  open "
    // searches for "open".
    std::string_view rest = picker.query.text;
    while (rest.starts_with('>'))
        rest.remove_prefix(1);
    rest = trim(rest);
    const std::span<const CommandId> order = command_order();
    const AvailabilityFacts facts = availability_facts(window);
    if (rest.empty()) {
        // Remembered commands come first, newest first. One that has no place in the order or
        // cannot run now gets no row, so recent_count is taken from the rows really added and not
        // from the memory's size.
        for (const CommandId id : window.picker_memory.recent_commands) {
            const std::optional<std::size_t> position = command_order_position(id);
            if (position && offered(facts, id))
                picker.items.push_back(*position);
        }
        picker.recent_count = picker.items.size();
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Checked against the memory rather than the rows above, which keeps a recent command
            // from being listed twice.
            const bool recent = std::find(window.picker_memory.recent_commands.begin(),
                                          window.picker_memory.recent_commands.end(),
                                          order[i]) != window.picker_memory.recent_commands.end();
            if (!recent && offered(facts, order[i]))
                picker.items.push_back(i);
        }
        return;
    }
    // From here on recent_count keeps the zero set by compute_items, so search results are ranked
    // as one ungrouped list.
    const std::u32string query = picker_fold_query(rest);
    FuzzyScratch scratch;
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string_view title = command_title(order[i]);
        const std::string_view alias = command_palette_name(order[i]);
        const FuzzyScore a =
            picker_fuzzy_score(query, title, core::utf8_char_count(title), scratch);
        const FuzzyScore b =
            picker_fuzzy_score(query, alias, core::utf8_char_count(alias), scratch);
        const std::string_view words = command_variant_words(order[i]);
        const FuzzyScore c =
            picker_fuzzy_score(query, words, core::utf8_char_count(words), scratch);
        // One match among title, palette name and variant words is enough. The command takes the
        // best of its matching scores, with a text that did not match counting as 0: title 40,
        // palette name unmatched and words 55 would give 55.
        if (!a.matched && !b.matched && !c.matched)
            continue;
        if (!offered(facts, order[i]))
            continue;
        scored.push_back(
            {std::max({a.matched ? a.score : 0, b.matched ? b.score : 0, c.matched ? c.score : 0}),
             i});
    }
    picker.items = by_score(scored);
}

void symbol_items(OverlayPicker& picker)
{
    // Relies on symbol mode: the query starts with "@", so there is a character to skip. On an
    // empty view, substr(1) would throw.
    const std::u32string query = picker_fold_query(std::string_view(picker.query.text).substr(1));
    const std::vector<editor::OutlineSymbol>& symbols = picker.symbols.symbols;
    // A bare "@" keeps the symbols in the order they were read, while a search reorders them by
    // score.
    if (query.empty()) {
        for (std::size_t i = 0; i < symbols.size(); ++i)
            picker.items.push_back(i);
        return;
    }
    FuzzyScratch scratch;
    std::vector<Scored> scored;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const std::string& name = symbols[i].name;
        const FuzzyScore s = picker_fuzzy_score(query, name, core::utf8_char_count(name), scratch);
        if (s.matched)
            scored.push_back({s.score, i});
    }
    picker.items = by_score(scored);
}

/// The index entry of a path under the index's root; none outside it.
std::optional<std::uint64_t> entry_of_path(const PickerFileIndex& index, std::string_view path)
{
    if (index.root.empty() || !path.starts_with(index.root))
        return std::nullopt;
    // The remainder must begin with a slash, or a sibling folder sharing the prefix would pass.
    // With root "/w/app", "/w/app/src/a.cpp" leaves "/src/a.cpp" and looks up "src/a.cpp", while
    // "/w/app2/x" leaves "2/x" and is rejected.
    std::string_view rest = path.substr(index.root.size());
    if (!rest.starts_with('/'))
        return std::nullopt;
    rest.remove_prefix(1);
    const auto found = std::find(index.entries.begin(), index.entries.end(), rest);
    if (found == index.entries.end())
        return std::nullopt;
    return static_cast<std::uint64_t>(found - index.entries.begin());
}

void file_items(const WindowState& window, OverlayPicker& picker)
{
    // The position is stored before the check for a listing, so "a.cpp:12" keeps its line even
    // while there are no files to show.
    const editor::PathPosition parsed = editor::parse_goto_query(picker.query.text);
    picker.go_to = parsed.position;
    if (!picker.files)
        return;
    const PickerFileIndex& index = *picker.files;
    const std::u32string query = picker_fold_query(parsed.path);
    if (query.empty()) {
        // Recently opened files lead, except the active tab's own.
        const editor::Document* active = active_document(window);
        // At most ten recent rows. Paths outside the index's root or absent from the listing are
        // skipped without using up a place. In a recent-files picker the root is empty, so
        // entry_of_path finds nothing and the loop below lists the entries in their own order,
        // ungrouped.
        for (const std::string& path : window.recent.paths) {
            if (picker.items.size() >= 10)
                break;
            if (active != nullptr && active->path && *active->path == path)
                continue;
            if (const std::optional<std::uint64_t> entry = entry_of_path(index, path);
                entry &&
                std::find(picker.items.begin(), picker.items.end(), *entry) == picker.items.end())
                picker.items.push_back(*entry);
        }
        picker.recent_count = picker.items.size();
        // The row cap includes the recent rows: with 10 of them, at most 190 others follow.
        for (std::uint64_t i = 0; i < index.entries.size() && picker.items.size() < k_file_rows;
             ++i) {
            // Searching just the recent prefix is enough to avoid duplicates, since the rows
            // appended by this loop come from a rising index and cannot repeat each other.
            if (std::find(picker.items.begin(),
                          picker.items.begin() + static_cast<std::ptrdiff_t>(picker.recent_count),
                          i) ==
                picker.items.begin() + static_cast<std::ptrdiff_t>(picker.recent_count))
                picker.items.push_back(i);
        }
        return;
    }
    FuzzyScratch scratch;
    std::vector<Scored> scored;
    for (std::uint64_t i = 0; i < index.entries.size(); ++i) {
        const std::string& path = index.entries[i];
        const FuzzyScore s = picker_fuzzy_score(query, path, path_name_chars(path), scratch);
        if (s.matched)
            scored.push_back({s.score, i});
    }
    // Sorting has to come before the cut, or the cap would keep the first 200 matches in listing
    // order instead of the best 200. The second stable sort inside by_score then leaves this order
    // as it is.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (scored.size() > k_file_rows)
        scored.resize(k_file_rows);
    picker.items = by_score(scored);
}

/// The active document's caret and scroll as they were before a ":" query moved them.
void restore_go_to_origin(WindowState& window, OverlayPicker& picker)
{
    if (!picker.go_to_origin)
        return;
    // Copied before the reset, which would destroy the value, and cleared so that the restore
    // happens once. The document is found again by its id; if it is gone, nothing moves.
    const OverlayPicker::ViewOrigin origin = *picker.go_to_origin;
    picker.go_to_origin.reset();
    for (editor::Document& doc : window.docs.docs) {
        if (doc.id != origin.document)
            continue;
        doc.selection = origin.selection;
        doc.scroll_top = origin.scroll_top;
        window.redraw = true;
    }
}

/// A ":" query moves the caret at once, as a preview that Escape takes back.
void preview_go_to(WindowState& window, OverlayPicker& picker)
{
    if (!picker.go_to)
        return;
    const editor::Document* doc = active_document(window);
    if (doc == nullptr)
        return;
    // Saved on the first preview and kept for later ones. Typing ":1", then ":12", moves the caret
    // twice, but the origin is still the view from before ":1".
    if (!picker.go_to_origin)
        picker.go_to_origin = OverlayPicker::ViewOrigin{doc->id, doc->selection, doc->scroll_top};
    // The preview uses the start of the position alone; an end, if one was typed, is applied on
    // accept through goto_position.
    reveal_location_in_active_tab(window,
                                  {picker.go_to->start.line, picker.go_to->start.column, {}, {}});
}

void compute_items(WindowState& window, OverlayPicker& picker)
{
    // Everything derived from the old query is dropped first, since the functions below append to
    // items and expect recent_count to be zero.
    picker.items.clear();
    picker.recent_count = 0;
    picker.selected = 0;
    picker.scroll = 0;
    picker.hovered.reset();
    picker.go_to.reset();
    // Remembers which text these rows belong to. picker_query_changed compares against it and
    // skips the recomputation when they are equal.
    picker.filtered = picker.query.text;
    switch (mode_of_query(picker.query.text)) {
    case PickerMode::Commands:
        command_items(window, picker);
        break;
    case PickerMode::Symbols:
        symbol_items(picker);
        break;
    case PickerMode::GoToLine:
        // The row list stays empty in this mode, so accepting works from go_to and not from a
        // selected row.
        picker.go_to = editor::goto_parse_position_spec(trim(picker.query.text));
        preview_go_to(window, picker);
        return;
    case PickerMode::Files:
        // A file query undoes the preview an earlier ":" query left.
        restore_go_to_origin(window, picker);
        file_items(window, picker);
        break;
    }
}

/// The layout's view of the picker: its row count and groups.
void update_shape(WindowState& window)
{
    PickerShape& shape = window.layout_inputs.picker;
    if (!window.picker) {
        shape = PickerShape{};
        return;
    }
    const OverlayPicker& picker = *window.picker;
    shape.open = true;
    shape.items = picker.items.size();
    shape.split = picker.recent_count;
    const PickerMode mode = mode_of_query(picker.query.text);
    // A file query that carries a position, such as "a.cpp:10", does not count as grouped. This
    // reads go_to, so the shape has to be updated after compute_items.
    shape.grouped_query =
        mode == PickerMode::Commands || (mode == PickerMode::Files && !picker.go_to);
    shape.choice_list = false;
    shape.anchor.reset();
}

void refresh_items(WindowState& window)
{
    // Needs an open picker. The shape goes into layout_inputs before refresh_window_state runs, so
    // that call sees the new row count instead of the previous one.
    compute_items(window, *window.picker);
    update_shape(window);
    refresh_window_state(window);
    mark_redraw(window);
}

/// Keeps the selected row inside the list.
void scroll_to_selected(WindowState& window)
{
    OverlayPicker& picker = *window.picker;
    const PickerLayout layout = picker_layout(picker, window.layout.picker);
    if (layout.list.height <= 0 || picker.items.empty())
        return;
    // Scrolls by the least amount that shows the row. With 3 recent rows in a grouped list, row 3
    // starts at 2 * 22 + 3 * 24 = 116, or 94 with its header, and ends at 140. In a list 120 high
    // at scroll 0, the scroll becomes 20.
    float top = picker_row_offset(layout, picker.selected);
    // The first row of a group shows its header too.
    if (layout.grouped && (picker.selected == 0 || picker.selected == picker.recent_count))
        top -= picker_header_height;
    const float bottom = picker_row_offset(layout, picker.selected) + picker_row_height;
    if (top < picker.scroll)
        picker.scroll = std::max(top, 0.0F);
    else if (bottom > picker.scroll + layout.list.height)
        picker.scroll = bottom - layout.list.height;
}

void move_selection(WindowState& window, std::ptrdiff_t delta, bool wrap)
{
    OverlayPicker& picker = *window.picker;
    const auto count = static_cast<std::ptrdiff_t>(picker.items.size());
    if (count == 0)
        return;
    auto target = static_cast<std::ptrdiff_t>(picker.selected) + delta;
    // The remainder of a negative number is negative in C++, hence the added count: going up from
    // row 0 of 5 gives -1, then -1 + 5 = 4. Without wrap the clamp stops at the ends, so a page of
    // 10 from row 2 lands on row 4.
    if (wrap && (target < 0 || target >= count))
        target = (target % count + count) % count;
    target = std::clamp<std::ptrdiff_t>(target, 0, count - 1);
    const auto moved =
        static_cast<std::size_t>(std::abs(target - static_cast<std::ptrdiff_t>(picker.selected)));
    picker.selected = static_cast<std::size_t>(target);
    // Measures the distance really travelled after wrapping or clamping, so wrapping from the
    // first to the last of 10 rows is a jump of 9.
    picker.jump = moved > 4;
    const core::MonoTime now = window.clock->now();
    // Quick moves in a row shrink the factor from 1 to 0.78, then about 0.61, until the sixth
    // reaches the floor of 0.28. A pause of 120 ms or more puts it back to 1.
    if (picker.last_move && millis_between(*picker.last_move, now) < k_quick_move.count())
        picker.speed = std::max(picker.speed * 0.78F, 0.28F);
    else
        picker.speed = 1;
    picker.last_move = now;
    scroll_to_selected(window);
    mark_redraw(window);
}

std::size_t page_rows(const WindowState& window)
{
    const PickerLayout layout = picker_layout(*window.picker, window.layout.picker);
    // Counts whole rows only and ignores group headers: a list 246 high gives 246 / 24 = 10 rows.
    // The minimum of 1 keeps the page keys moving in a very low list.
    return std::max<std::size_t>(
        1, static_cast<std::size_t>(std::floor(layout.list.height / picker_row_height)));
}

/// Starts listing the workspace's files unless a listing of the same root is there or runs.
void ensure_file_index(WindowState& window)
{
    if (!window.docs.workspace)
        return;
    const std::string& root = window.docs.workspace->root;
    PickerMemory& memory = window.picker_memory;
    if ((memory.files && memory.files->root == root) || memory.listing_root == root)
        return;
    // Set before the listing starts and cleared by picker_files_listed, so reopening the picker
    // meanwhile does not start a second listing of the same root.
    memory.listing_root = root;
    start_file_listing(window, root);
}

void close_picker(WindowState& window)
{
    // Ends the life of the picker, so references into it must not be used after this call. It does
    // not undo a line preview; picker_close does that beforehand.
    window.picker.reset();
    window.picker_tab.reset();
    window.layout_inputs.picker = PickerShape{};
    // The focus changes only if the query field had it, which leaves a focus that has already
    // moved elsewhere alone.
    if (window.focus == FocusArea::PickerQuery)
        window.focus = FocusArea::Editor;
    refresh_window_state(window);
    mark_redraw(window);
}

void accept_command(WindowState& window, CommandId id)
{
    // The picker is gone before the command runs, so a command that opens a picker itself does not
    // have it closed again here.
    close_picker(window);
    std::vector<CommandId>& recent = window.picker_memory.recent_commands;
    // Erasing before inserting moves a repeated command to the front instead of duplicating it: A,
    // B, C becomes C, A, B after running C. The command is remembered whatever command_run
    // returns.
    std::erase(recent, id);
    recent.insert(recent.begin(), id);
    if (recent.size() > k_recent_commands)
        recent.resize(k_recent_commands);
    (void)command_run(window, id);
}

GotoPosition goto_position(const editor::PositionSpec& spec)
{
    GotoPosition position{spec.start.line, spec.start.column, {}, {}};
    if (spec.end) {
        // The end line is raised to at least 1 before the cast to unsigned, where a negative value
        // would become a huge line number.
        position.end_line = static_cast<std::uint64_t>(std::max<std::int64_t>(spec.end->line, 1));
        position.end_column = spec.end->column;
    }
    return position;
}

void accept_file(WindowState& window, std::optional<std::uint64_t> entry)
{
    OverlayPicker& picker = *window.picker;
    // Taken out of the picker first, because close_picker destroys it and the position is needed
    // after that.
    const std::optional<editor::PositionSpec> spec = std::exchange(picker.go_to, std::nullopt);
    if (entry && picker.files && *entry < picker.files->entries.size()) {
        const bool recent = picker.kind == PickerKind::RecentFiles;
        // Recent entries are already full paths, while workspace entries are relative and need the
        // root in front. The copy outlives the picker closed below.
        const std::string path = recent ? picker.files->entries[*entry]
                                        : picker.files->root + "/" + picker.files->entries[*entry];
        close_picker(window);
        workspace_open_file_in_tab(window, path);
        if (recent)
            recent_files_add(window, path);
        // Looked up after the open call, so the position goes to the tab that is active then. It
        // is tied to the document's id and handed to reveal_after_load rather than applied at
        // once.
        const std::optional<std::size_t> index = active_tab_index(window);
        if (spec && index)
            reveal_after_load(window, window.docs.docs[*index].id, goto_position(*spec));
        return;
    }
    if (spec && active_document(window) != nullptr) {
        // The preview stays where it is: Escape no longer takes it back.
        picker.go_to_origin.reset();
        close_picker(window);
        window.focus = FocusArea::Editor;
        reveal_location_in_active_tab(window, goto_position(*spec));
        mark_redraw(window);
    }
}

} // namespace

void picker_open(WindowState& window, PickerKind kind, std::string_view query)
{
    assert_on_event_loop();
    // An open picker may hold a previewed caret. It is undone before the state is replaced, since
    // the saved origin would be lost with it.
    if (window.picker)
        restore_go_to_origin(window, *window.picker);
    OverlayPicker picker;
    picker.kind = kind;
    field_set_text(picker.query, query);
    field_move_caret(picker.query, picker.query.text.size(), false);
    // Read whatever the starting mode is, because typing "@" later switches to symbols without
    // reopening the picker.
    picker.symbols = read_symbols(window);
    if (kind == PickerKind::RecentFiles) {
        // Full paths under an empty root: the file rows show their names and folders as usual.
        auto recent = std::make_shared<PickerFileIndex>();
        recent->entries = window.recent.paths;
        picker.files = std::move(recent);
    } else {
        ensure_file_index(window);
        // May be null when no listing has finished. The picker then opens without file rows, and
        // picker_files_listed supplies them.
        picker.files = window.picker_memory.files;
    }
    window.picker = std::move(picker);
    const editor::Document* doc = active_document(window);
    window.picker_tab = doc != nullptr ? std::optional(doc->id) : std::nullopt;
    window.focus = FocusArea::PickerQuery;
    window.input.preedit_field.clear();
    refresh_items(window);
}

void picker_close(WindowState& window)
{
    if (!window.picker)
        return;
    // Must come before close_picker, which discards the saved origin.
    restore_go_to_origin(window, *window.picker);
    close_picker(window);
}

bool picker_is_open(const WindowState& window)
{
    return window.picker.has_value();
}

std::optional<PickerMode> picker_mode(const WindowState& window)
{
    if (!window.picker)
        return std::nullopt;
    return mode_of_query(window.picker->query.text);
}

bool picker_key(WindowState& window, const KeyInput& key)
{
    if (!window.picker || !key.pressed)
        return false;
    // Up and Down with Control or Alt held are offered to the text field instead. Enter, Escape
    // and the page keys work here whatever the modifiers.
    const bool plain = (key.modifiers & (modifier::control | modifier::alt)) == 0;
    switch (key.key) {
    case key::escape:
        picker_close(window);
        return true;
    case key::enter:
    case key::keypad_enter:
        picker_accept(window);
        return true;
    case key::up:
    case key::down:
        if (!plain)
            break;
        move_selection(window, key.key == key::up ? -1 : 1, true);
        return true;
    case key::page_up:
    case key::page_down: {
        const auto rows = static_cast<std::ptrdiff_t>(page_rows(window));
        move_selection(window, key.key == key::page_up ? -rows : rows, false);
        return true;
    }
    default:
        break;
    }
    TextField& field = window.picker->query;
    if (!text_field_key(field, key))
        return false;
    // A key may move just the caret. The text then equals the filtered one, the rows and the
    // selection survive, and the redraw below still shows the caret.
    picker_query_changed(window);
    mark_redraw(window);
    return true;
}

void picker_query_changed(WindowState& window)
{
    if (!window.picker || window.picker->query.text == window.picker->filtered)
        return;
    refresh_items(window);
}

void picker_accept(WindowState& window)
{
    if (!window.picker)
        return;
    OverlayPicker& picker = *window.picker;
    // Empty when there are no rows or the selection lies past the end, so the branches below need
    // not index an empty list.
    const std::optional<std::uint64_t> item = picker.selected < picker.items.size()
                                                  ? std::optional(picker.items[picker.selected])
                                                  : std::nullopt;
    switch (mode_of_query(picker.query.text)) {
    case PickerMode::Commands: {
        const std::span<const CommandId> order = command_order();
        if (item && *item < order.size())
            accept_command(window, order[*item]);
        return;
    }
    case PickerMode::Symbols: {
        if (!item || *item >= picker.symbols.symbols.size())
            return;
        // A copy, since close_picker frees the symbol list it comes from.
        const editor::OutlineSymbol symbol = picker.symbols.symbols[*item];
        close_picker(window);
        window.focus = FocusArea::Editor;
        // The selection length is in characters, not bytes: "naïve" counts 5, though it takes 6
        // bytes in UTF-8.
        editor_go_to_selection(window, symbol.line, symbol.column,
                               core::utf8_char_count(symbol.name));
        return;
    }
    case PickerMode::GoToLine:
        accept_file(window, std::nullopt);
        return;
    case PickerMode::Files:
        accept_file(window, item);
        return;
    }
}

bool picker_pointer_press(WindowState& window, float x, float y)
{
    if (!window.picker)
        return false;
    if (!rect_contains(window.layout.picker, x, y)) {
        picker_close(window);
        return false;
    }
    OverlayPicker& picker = *window.picker;
    window.focus = FocusArea::PickerQuery;
    const PickerLayout layout = picker_layout(picker, window.layout.picker);
    if (const std::optional<std::size_t> row =
            picker_row_at(layout, picker.items.size(), picker.scroll, x, y)) {
        // Set first because picker_accept reads the selection. Accepting may destroy the picker,
        // so the reference is not touched afterwards.
        picker.selected = *row;
        picker_accept(window);
        return true;
    }
    mark_redraw(window);
    return true;
}

bool picker_pointer_motion(WindowState& window, float x, float y)
{
    if (!window.picker)
        return false;
    OverlayPicker& picker = *window.picker;
    const PickerLayout layout = picker_layout(picker, window.layout.picker);
    // Hovering is separate from the selection, so moving the pointer does not change what Enter
    // chooses. Off the rows this is empty, which clears the highlight.
    const std::optional<std::size_t> row =
        picker_row_at(layout, picker.items.size(), picker.scroll, x, y);
    if (row != picker.hovered) {
        picker.hovered = row;
        mark_redraw(window);
    }
    return rect_contains(window.layout.picker, x, y);
}

bool picker_command(WindowState& window, CommandId id)
{
    // Empty without an open picker, so it equals none of the modes below and the commands open
    // one.
    const std::optional<PickerMode> mode = picker_mode(window);
    switch (id) {
    case CommandId::ShowCommands:
        if (mode == PickerMode::Commands)
            picker_close(window);
        else
            picker_open(window, PickerKind::QuickOpen, ">");
        return true;
    case CommandId::QuickOpen:
        if (mode == PickerMode::Files)
            picker_close(window);
        else
            picker_open(window, PickerKind::QuickOpen);
        return true;
    case CommandId::GoToSymbol:
        if (mode == PickerMode::Symbols)
            picker_close(window);
        else
            picker_open(window, PickerKind::QuickOpen, "@");
        return true;
    case CommandId::OpenRecentFile:
        // If the recent-files picker has been switched to another mode by typing, say, ">", the
        // command reopens it with an empty query instead of stepping.
        if (window.picker && window.picker->kind == PickerKind::RecentFiles &&
            mode == PickerMode::Files) {
            OverlayPicker& picker = *window.picker;
            if (!picker.items.empty())
                picker.selected = (picker.selected + 1) % picker.items.size();
            mark_redraw(window);
        } else {
            picker_open(window, PickerKind::RecentFiles);
        }
        return true;
    default:
        return false;
    }
}

void picker_files_listed(WindowState& window, std::shared_ptr<const PickerFileIndex> files)
{
    PickerMemory& memory = window.picker_memory;
    // A result for another root leaves the mark alone, since the listing it stands for may still
    // be running.
    if (memory.listing_root == files->root)
        memory.listing_root.reset();
    // A listing that finishes after the workspace was closed or changed is dropped.
    if (!window.docs.workspace || window.docs.workspace->root != files->root)
        return;
    memory.files = files;
    // A recent-files picker keeps its own entries; swapping in this index would change what its
    // rows refer to.
    if (window.picker && window.picker->kind == PickerKind::QuickOpen &&
        window.picker->files != files) {
        window.picker->files = std::move(files);
        // Other modes do not show file entries, so their rows stay as they are. Changing to a file
        // query later recomputes them from the new index.
        if (mode_of_query(window.picker->query.text) == PickerMode::Files) {
            const std::size_t selected = window.picker->selected;
            refresh_items(window);
            window.picker->selected = std::min(selected, window.picker->items.size());
        }
    }
    mark_redraw(window);
}

} // namespace quorv::app
