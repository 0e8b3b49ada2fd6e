#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-core/editing/language.h"
#include "quorv-core/editing/selection.h"
#include "quorv-core/text/doc_text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorv::core {

/// A position that follows edits of a document, shared with code that works elsewhere; the
/// document keeps a weak reference. All ones means the text at it was deleted.
struct PositionTracker {
    static constexpr std::uint64_t gone = ~0ull;
    std::atomic<std::uint64_t> position{0};
};

/// The lines of an edit: first line, last line before and after it.
struct LineSpan {
    LineIndex first;
    LineIndex old_last;
    LineIndex new_last;

    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

/// One record of the document's change log.
struct ChangeRecord {
    std::uint64_t version = 0;
    LineIndex first_line;
    CharIndex first_char;
    /// Filled for a transaction of exactly one edit.
    std::optional<LineSpan> single_edit_lines;
    std::optional<LineSpan> lines;
};

/// The most recent changes, oldest first; at most 64.
class ChangeLog {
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

/// One step of selection expansion: the selection before and the range chosen.
struct ExpandStep {
    CharIndex anchor;
    CharIndex head;
    CharIndex start;
    CharIndex end;
};

/// Everything the editor keeps for one open text. Fields that other components own hang off
/// it through small interfaces (the highlighter); the text core reads and writes the rest.
struct Document {
    DocText text;
    std::uint64_t version = 0;
    EditHistory history;
    /// Whole-text snapshots of snapshot entries, by sequence number.
    std::vector<std::pair<std::uint64_t, DocText>> history_snapshots;
    ChangeLog change_log;
    std::vector<std::weak_ptr<PositionTracker>> position_trackers;
    /// Bumped whenever cached per-line data becomes stale.
    std::uint64_t line_cache_generation = 0;

    /// The primary selection and the other cursors (in text order).
    SelRange selection;
    std::vector<SelRange> extra_cursors;
    /// Column that vertical motions aim for.
    std::optional<std::uint64_t> motion_column;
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
    /// .editorconfig settings: style (tab or space), size (a number, or tab) and tab width.
    std::optional<IndentKind> editorconfig_indent_style;
    std::optional<std::uint64_t> editorconfig_indent_size;
    bool editorconfig_indent_size_tab = false;
    std::optional<std::uint64_t> editorconfig_tab_width;

    /// Where entry time stamps come from.
    const MonotonicClock* clock = &system_monotonic_clock();
};

/// A new document holding `text`, with every other field at its default.
Document doc_new(DocText text);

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
