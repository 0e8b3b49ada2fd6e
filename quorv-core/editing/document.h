#pragma once

#include "quorv-core/editing/carriers.h"
#include "quorv-core/editing/cursors_state.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/editing/language.h"
#include "quorv-core/editing/selection.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/wrap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorv::core {

/// A position that follows edits of a document, shared with code that works elsewhere; the
/// document keeps a weak reference. All ones means the text at it was deleted.
struct PositionTracker {
    static constexpr std::uint64_t gone = ~0ull;
    std::atomic<std::uint64_t> position{0};
};

/// The document's weak references to trackers. When the list is dropped or overwritten (the
/// document is dropped or replaced) every live tracker reads "gone".
class PositionTrackers : public std::vector<std::weak_ptr<PositionTracker>> {
public:
    PositionTrackers() = default;
    PositionTrackers(const PositionTrackers&) = delete;
    PositionTrackers& operator=(const PositionTrackers&) = delete;
    PositionTrackers(PositionTrackers&& other) noexcept;
    PositionTrackers& operator=(PositionTrackers&& other) noexcept;
    ~PositionTrackers();

    /// Sets every live tracker to "gone" and empties the list.
    void invalidate_all();
};

/// The lines of an edit: first line, last line before and after it.
struct LineSpan {
    LineIndex first;
    LineIndex old_last;
    LineIndex new_last;

    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

/// A changed stretch of the text in bytes: [start, old_end) of the text before the change became
/// [new_start, new_end) of the text after it (new_start equals start).
struct ChangeSpan {
    std::uint64_t start = 0;
    std::uint64_t old_end = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_end = 0;

    friend bool operator==(const ChangeSpan&, const ChangeSpan&) = default;
};

/// One version step of the document: where it started and, when known, what it replaced.
/// Spans stay absent for a change whose extent is unknown (a whole-text replacement, a large
/// text).
struct ChangeRecord {
    /// Present only when the change was made of exactly one edit.
    std::optional<ChangeSpan> single_edit_span;
    /// The span covering the whole change.
    std::optional<ChangeSpan> change_span;
    std::uint64_t version = 0;
    LineIndex first_line;
    CharIndex first_char;
    /// The same two spans in lines, for the highlighter.
    std::optional<LineSpan> single_edit_lines;
    std::optional<LineSpan> lines;
};

/// The most recent version steps, oldest first; at most 64.
class ChangeRing {
public:
    static constexpr std::size_t capacity = 64;
    void push(ChangeRecord record);
    std::size_t size() const { return m_size; }
    const ChangeRecord& at(std::size_t index) const;
    ChangeRecord* find_last();

private:
    std::array<ChangeRecord, capacity> m_ring;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

/// The changed lines of an edit, for the highlighter.
struct HighlightSpan {
    /// Old end line + 1 and new end line + 1.
    LineIndex old_end;
    LineIndex new_end;
};

/// A document's highlighting state as editing sees it; implemented by the syntax component.
/// With none attached, editing behaves as for a language without a highlight cache.
class DocumentHighlighter {
public:
    virtual ~DocumentHighlighter() = default;
    /// Whether the highlighter keeps a highlight cache (the invalidations below matter).
    virtual bool has_cache() const = 0;
    /// Highlight again from `restart` (not after `first_changed`) at the latest.
    virtual void invalidate_from_line(LineIndex first_changed, LineIndex restart,
                                      std::optional<HighlightSpan> span) = 0;
    /// Whether the quote char right after `caret` closes a string that holds the caret;
    /// none when the highlighter cannot tell (no usable cache), so the plain count decides.
    virtual std::optional<bool> quote_closes_string(const DocText& text, CharIndex caret,
                                                    char32_t quote) const = 0;
};

/// Indentation kinds of the indentation settings.
enum class IndentKind : std::uint8_t {
    Tabs,
    Spaces,
};

struct Indentation {
    IndentKind kind = IndentKind::Spaces;
    std::uint64_t width = 4;
};

/// The .editorconfig settings that apply to a document's file; every field starts unset.
struct EditorConfigSettings {
    /// `tab`: indent_size = tab.
    struct IndentSize {
        std::optional<std::uint64_t> number;
        bool tab = false;
        friend bool operator==(const IndentSize&, const IndentSize&) = default;
    };
    std::optional<std::uint64_t> tab_width;
    /// Unset when neither field is set.
    IndentSize indent_size;
    std::optional<IndentKind> indent_style;
    std::optional<bool> trim_trailing_whitespace;
    std::optional<bool> insert_final_newline;
    std::optional<LineEnding> end_of_line;

    friend bool operator==(const EditorConfigSettings&, const EditorConfigSettings&) = default;
};

/// One step of selection expansion: the selection before and the range chosen.
struct ExpandStep {
    CharIndex anchor;
    CharIndex head;
    CharIndex start;
    CharIndex end;
};

/// A fold: the header line stays visible, the lines after it up to `last_line` are hidden.
/// `header_end` and `last_end` are the chars where those lines' texts end (endings excluded).
struct FoldEntry {
    std::uint64_t header_line = 0;
    std::uint64_t last_line = 0;
    std::uint64_t header_end = 0;
    std::uint64_t last_end = 0;

    friend bool operator==(const FoldEntry&, const FoldEntry&) = default;
};

/// An inclusive range of lines.
struct LineRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    friend bool operator==(const LineRange&, const LineRange&) = default;
};

/// A line that takes more than one display row, with the rows it takes beyond its first.
struct WrapLine {
    std::uint64_t line = 0;
    std::uint64_t extra = 0;

    friend bool operator==(const WrapLine&, const WrapLine&) = default;
};

/// The soft-wrapped lines of a view: which lines take extra rows and how many, and the row
/// checkpoints of very long lines. Row starts are not kept: a line's rows are laid out again
/// when asked for (`wrap_line_row_starts`), one 128-row chunk at a time for lines with
/// checkpoints, so the layout of a million wrapped lines is two words per line.
struct WrapLayout {
    std::uint64_t wrap_width = 80;
    std::uint64_t tab_width = 4;
    /// Only this many chars of a line are wrapped unless the line is shown whole (see
    /// `LongLines`); none for no limit.
    std::optional<std::uint64_t> line_limit;
    /// Sorted by line; lines that fit in one row are absent.
    std::vector<WrapLine> lines;
    /// One record per line wrapped without the limit into 129 rows or more, sorted by line.
    std::vector<WrapCheckpoints> checkpoints;

    friend bool operator==(const WrapLayout&, const WrapLayout&) = default;
};

/// Folds, line filters and wrapped rows of the document's own view, with the row tables that
/// map view rows to lines.
struct FoldLayout {
    std::vector<FoldEntry> entries;
    std::vector<LineRange> filter_ranges;
    /// Derived: the sorted union of the folds' hidden bodies and the filter ranges.
    std::vector<LineRange> hidden_ranges;
    /// Hidden lines before each hidden range (and the total last); starts as [0].
    std::vector<std::uint64_t> hidden_prefix{0};
    /// Derived: one entry per visible line that takes extra wrap rows, sorted by line, so that
    /// a row is found by one binary search.
    struct RowEntry {
        std::uint64_t line = 0;
        /// The line's index among visible lines.
        std::uint64_t visible = 0;
        /// Extra rows of the entries before it.
        std::uint64_t rows_before = 0;
        std::uint64_t extra = 0;
    };
    std::vector<RowEntry> row_entries;
    std::optional<WrapLayout> wrap;
    bool wrap_pending = false;
    /// The wrap layout changed since the row tables were built.
    bool dirty = false;
};

/// Where the text changed since the folds were last brought up to date, and the starts of the
/// fold regions a folding view tracks. Only documents whose fold regions are tracked carry one
/// (an editable local rope document); every change moves its positions like the clamp rule of
/// `doc_apply_change` and records where it happened.
struct FoldRegionTracker {
    /// Char positions where tracked fold regions start, ascending.
    std::vector<std::uint64_t> regions;
    /// Char positions of the changes not refreshed yet, in the order they happened.
    std::vector<std::uint64_t> changed;
    /// `changed` holds positions to refresh.
    bool pending = false;
    /// While set, changes are recorded but the folds are not refreshed.
    bool suspended = false;
};

struct LineRowLayout;

/// Per-line caches of lines too long to lay out whole. Views read them through a const
/// document (the column index grows on demand), so they sit behind their own lock.
struct LongLineEntries {
    /// Column index of a long line: the display column at every 1,024-char boundary.
    struct Columns {
        std::uint64_t line = 0;
        std::uint64_t tab_width = 0;
        /// boundaries[k] is the display column at char k * 1,024 of the line.
        std::vector<std::uint64_t> boundaries;
        /// Chars of the line indexed so far, and the display column they reach.
        std::uint64_t indexed_chars = 0;
        std::uint64_t indexed_column = 0;
    };
    /// A cached piece of a long line's text.
    struct Piece {
        std::uint64_t line = 0;
        std::shared_ptr<const std::string> text;
    };
    /// Most recently used first.
    std::vector<Columns> columns;
    std::vector<Piece> pieces;
    /// Counts the growths of a column index; survives emptying the lists.
    std::uint64_t generation = 0;
    /// A laid-out chunk of 128 rows of a long wrapped line, for the text version, wrap width
    /// and tab width it was made for (stale chunks stop matching and age out).
    struct Chunk {
        std::uint64_t line = 0;
        std::uint64_t version = 0;
        std::uint64_t wrap_width = 0;
        std::uint64_t tab_width = 0;
        std::uint64_t first_chunk = 0;
        std::uint64_t last_chunk = 0;
        std::shared_ptr<const LineRowLayout> layout;
    };
    /// Oldest first.
    std::vector<Chunk> chunks;

    bool empty() const { return columns.empty() && pieces.empty(); }
};

/// Lines the view shows whole although they are long, and the caches of long lines.
class LongLines {
public:
    LongLines() = default;
    LongLines(LongLines&& other) noexcept;
    LongLines& operator=(LongLines&& other) noexcept;

    /// Sorted lines whose whole text the user asked to see.
    std::vector<std::uint64_t> lines;
    /// Every line is shown whole.
    bool all_long = false;
    std::uint64_t generation = 0;

    /// Whether the per-line limit is lifted for the line.
    bool is_long(std::uint64_t line) const;

    /// Runs `fn` on the cached entries under the lock. Never call back or do I/O inside.
    template <typename Fn>
    decltype(auto) with_entries(Fn&& fn) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Fn>(fn)(m_entries);
    }
    /// Empties both entry lists and counts a new generation.
    void clear_entries();

private:
    mutable std::mutex m_mutex;
    mutable LongLineEntries m_entries;
};

/// Inline hints of a document's lines, as layout reads them; implemented by the component that
/// keeps the hints (a carrier of the document, found by its type).
class InlineHints {
public:
    virtual ~InlineHints() = default;
    /// The inline hints of a line as (char in the line, display cells), sorted.
    virtual std::vector<std::pair<std::uint64_t, std::uint64_t>>
    line_hints(LineIndex line) const = 0;
};

/// The text core's record of one open text: the text with its history, selections, language
/// and indentation, and the folds, line lists and wrap rows that the row layout reads. The
/// editor's document extends it with the file, view, preview and load state. State owned by
/// higher components hangs off it through small interfaces (the highlighter) and position
/// carriers (`carriers`).
struct Document {
    DocText text;
    std::uint64_t version = 0;
    EditHistory history;
    /// Whole-text snapshots of snapshot entries, by sequence number.
    std::vector<std::pair<std::uint64_t, DocText>> history_snapshots;
    ChangeRing change_ring;
    PositionTrackers position_trackers;
    /// Bumped whenever cached per-line data becomes stale.
    std::uint64_t line_cache_generation = 0;

    /// The primary selection. The other cursors (in text order) live in `cursor_state` and
    /// count only while its owner snapshot matches (`cursors_live`); they are read through
    /// `cursors_extra` and written through the cursor-set operations of `cursors.h`.
    SelRange selection;
    CursorSetState cursor_state;
    /// Column that vertical motions aim for.
    GoalColumn motion_column;
    std::vector<ExpandStep> expand_stack;

    bool read_only = false;
    bool locked = false;
    bool window_read_only = false;

    EditLanguage language;
    std::unique_ptr<DocumentHighlighter> highlighter;

    LineEnding line_ending = LineEnding::Lf;
    /// Chars of the text's final line break (0, 1 or 2).
    std::uint8_t final_line_break_len = 0;
    std::optional<Indentation> indent_override;
    std::optional<Indentation> detected_indent;
    EditorConfigSettings editorconfig;
    std::optional<std::uint64_t> tab_width_override;

    /// Where entry time stamps come from.
    const MonotonicClock* clock = &system_monotonic_clock();

    /// Identity within the window's document set; all ones for a document outside any set.
    std::uint64_t id = 0;
    /// The file, in normalised form; `alias_path` is the user's spelling when it differs.
    std::optional<std::string> path;
    std::optional<std::string> alias_path;
    /// Title of a special tab (virtual text, diff, log, output, terminal); makes it special.
    std::optional<std::string> special_title;
    /// Title of a pathless document.
    std::optional<std::string> custom_name;
    /// The text was empty when the document was made.
    bool created_empty = true;
    /// Sorted bookmarked lines.
    std::vector<std::uint64_t> bookmarks;

    FoldLayout fold_layout;
    std::optional<FoldRegionTracker> fold_tracker;
    LongLines long_lines;
    /// Carriers of position-bound state, walked by `doc_apply_change`.
    PositionCarriers carriers;
};

/// A new document holding `text`, with every other field at its default.
Document doc_new(DocText text);

/// Replaces `removed` chars at `start` by `inserted` and carries everything that names a
/// position or a line across the change: every carrier of the document runs, in stage order,
/// on the old text and then on the new one. The document's own selections are the caller's.
/// start + removed must lie in the text.
void doc_apply_change(Document& doc, CharIndex start, CharIndex removed, std::string_view inserted);
/// Applies several changes to the text at once (`text_replace_batch`) when nothing besides the
/// text follows them (no carrier holds positions): each in order, at positions of the text the
/// ones before it left. Answers false, changing nothing, when something must follow.
bool doc_apply_batch(Document& doc, std::span<const LargeReplace> changes);
/// Whether anything besides the text must follow a change (so a batch of changes may not be
/// applied to the text alone): some carrier holds positions.
bool doc_has_position_state(const Document& doc);
/// Whether the change removes the whole line holding `p`, its content and at least one
/// neighbouring line-break char.
bool position_line_removed(CharIndex start, CharIndex end, const DocText& text, CharIndex p);
/// Moves sorted line numbers across a change of lines [first, last] that added `delta` lines;
/// `whole` when the change removed whole lines.
void rebase_sorted_lines(std::vector<std::uint64_t>& lines, std::uint64_t first, std::uint64_t last,
                         std::int64_t delta, bool whole);

/// Rebuilds the hidden ranges from the folds and filters, and the row tables.
void fold_index_rebuild(FoldLayout& layout);
/// Rebuilds the wrap row table alone.
void fold_rows_rebuild(FoldLayout& layout);
/// Whether the line lies in a hidden range.
bool fold_line_hidden(const FoldLayout& layout, std::uint64_t line);
/// The (line, row inside the line) of a view row.
std::pair<std::uint64_t, std::uint64_t> fold_layout_row_to_line(const FoldLayout& layout,
                                                                std::uint64_t row);
/// Lays out lines [first, last_old] again as [first, last_new] of the new text, moving the
/// lines behind them; true when the layout changed. The layout's per-line limit applies to
/// every line that `long_lines` does not show whole.
bool wrap_layout_update(WrapLayout& layout, const DocText& text, std::uint64_t first,
                        std::uint64_t last_old, std::uint64_t last_new, const LongLines& long_lines,
                        const InlineHints* hints);
/// The document's inline hints, when a carrier keeps them.
const InlineHints* doc_find_inline_hints(const Document& doc);

/// Whether edits may change the document (not read-only, locked or under a read-only window).
bool doc_is_editable(const Document& doc);
bool doc_is_modified(const Document& doc);
void doc_mark_saved(Document& doc);

/// Replaces `removed` chars at `start` and carries the position trackers across the change.
void doc_text_replace(Document& doc, CharIndex start, CharIndex removed, std::string_view inserted);
/// Bumps the version and logs the change at `first_char` on `first_line`.
void doc_note_edit(Document& doc, CharIndex first_char, LineIndex first_line);
/// Drops snapshots whose sequence number no entry of either stack carries.
void doc_prune_snapshots(Document& doc);
/// Exchanges the text with the snapshot kept for `seq`; trackers are invalidated.
void doc_swap_snapshot(Document& doc, std::uint64_t seq);
/// Replaces the whole text without edits, recording an undoable snapshot entry.
void doc_replace_text_with_snapshot(Document& doc, DocText text);

/// Whether the document indents with spaces, and the width of one step (1 to 8).
struct IndentUnit {
    bool spaces = false;
    std::uint64_t width = 1;
};
IndentUnit doc_indent_unit(const Document& doc);

/// The history's clock reading for a new entry.
MonoTime doc_now(const Document& doc);

} // namespace quorv::core
