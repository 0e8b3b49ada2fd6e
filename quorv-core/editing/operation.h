#pragma once

#include "quorv-core/editing/action_options.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

/// Editor actions. Kinds 13 to 38 change text and go through `edit_op_transform`; the others
/// move carets, change the selection or step the history.
enum class ActionKind : std::uint8_t {
    Left = 0,
    Right = 1,
    Up = 2,
    Down = 3,
    PageUp = 4,
    PageDown = 5,
    /// The first non-blank char of the line, or column 0 when the caret already stands there.
    Home = 6,
    End = 7,
    /// Column 0 of the line at once.
    LineStart = 8,
    LineEnd = 9,
    DocumentStart = 10,
    DocumentEnd = 11,
    SelectAll = 12,
    InsertText = 13,
    PasteText = 14,
    PasteLines = 15,
    Newline = 16,
    DeleteLeft = 17,
    DeleteRight = 18,
    DeleteAllLeft = 19,
    DeleteAllRight = 20,
    Tab = 21,
    IndentLines = 22,
    OutdentLines = 23,
    ToggleComment = 24,
    DeleteLine = 25,
    MoveLines = 26,
    CopyLines = 27,
    DropText = 28,
    TransformCase = 29,
    TransposeLetters = 30,
    InsertLineBreak = 31,
    InsertLine = 32,
    SortLines = 33,
    JoinLines = 34,
    TrimTrailingWhitespace = 35,
    UnescapeUnicode = 36,
    EscapeUnicode = 37,
    ReformatJson = 38,
    JumpToBracket = 39,
    ExpandSelection = 40,
    ShrinkSelection = 41,
    Undo = 42,
    Redo = 43,
};

/// One editor action: a kind, the choice that goes with it (each in a field of its own type,
/// read only for the kinds named beside it), a text for the insertions and a target for
/// dropped text.
struct EditorAction {
    ActionKind kind = ActionKind::Left;
    /// Caret motions (kinds 0 to 12).
    Select select = Select::Move;
    /// Left, Right, DeleteLeft, DeleteRight.
    StepUnit step = StepUnit::Char;
    /// MoveLines, CopyLines, InsertLine.
    LineDirection direction = LineDirection::Up;
    /// EscapeUnicode, UnescapeUnicode.
    EscapeScope scope = EscapeScope::Selection;
    /// TransformCase.
    CaseVariant case_variant = CaseVariant::Upper;
    /// SortLines.
    SortOrder order = SortOrder::Ascending;
    /// DropText.
    DropMode drop = DropMode::Move;
    /// ReformatJson.
    JsonLayout layout = JsonLayout::Pretty;
    std::string text;
    CharIndex target;

    static EditorAction of(ActionKind kind)
    {
        EditorAction action;
        action.kind = kind;
        return action;
    }
    /// A caret motion that moves or extends, a char or a word at a time.
    static EditorAction motion(ActionKind kind, Select select, StepUnit step = StepUnit::Char)
    {
        EditorAction action = of(kind);
        action.select = select;
        action.step = step;
        return action;
    }
    static EditorAction insert(std::string text)
    {
        EditorAction action = of(ActionKind::InsertText);
        action.text = std::move(text);
        return action;
    }
};

/// Caret motions and selection changes (kinds 0 to 12 and 39 to 41): they change no text.
bool action_is_motion(ActionKind kind);
/// The kinds that change text through `edit_op_transform` (13 to 38).
bool action_is_text_edit(ActionKind kind);

/// Automatic pairing switches for brackets, quotes, and typographic and CJK pairs; an unset
/// switch is on.
struct AutoPairOptions {
    std::optional<bool> brackets;
    std::optional<bool> quotes;
    std::optional<bool> typographic;
};

/// What every operation receives besides the document.
struct TransformContext {
    std::optional<std::pair<std::string, std::string>> block_pair;
    std::optional<std::string> line_token;
    std::string indent_unit;
    std::string line_ending;
    std::vector<char32_t> indent_after;
    std::uint64_t tab_width = 4;
    bool markup = false;
    bool single_quote_strings = false;
};

/// The context of the document's own language; the comment fields come from `language`'s
/// first line token (spaced as inserted) and first block pair.
TransformContext transform_context(const Document& doc, std::uint64_t tab_width);
void transform_context_set_comments(TransformContext& context, const EditLanguage& language);

/// Computes the change one operation would make at the document's primary selection, without
/// changing the document; none when it changes nothing.
std::optional<HistoryEntry> edit_op_transform(const Document& doc, const EditorAction& action,
                                              std::uint64_t tab_width, AutoPairOptions pairs);

/// An entry replacing [min, max) of (anchor, head) by `text`, with a caret after it.
HistoryEntry entry_replace_range(const Document& doc, CharIndex anchor, CharIndex head,
                                 std::string_view text, EntryKind kind);
/// An entry of kind other applying `edits`, from the document's selection to `after`.
HistoryEntry entry_from_edits(const Document& doc, std::vector<Edit> edits, SelRange after);
/// An entry deleting [from, to) with a caret at `from`; none when the range is empty.
std::optional<HistoryEntry> entry_delete_range(const Document& doc, CharIndex anchor,
                                               CharIndex head, CharIndex from, CharIndex to);

/// Replaces every "\r\n", lone "\r" and "\n" by `ending`.
std::string normalize_line_endings(std::string_view text, std::string_view ending);

/// The text and caret of a new line at the selection (Enter).
HistoryEntry insert_newline(const Document& doc, CharIndex anchor, CharIndex head,
                            const TransformContext& context);
/// Inserts the indentation unit at every non-blank line of the selected lines.
std::optional<HistoryEntry> indent_lines(const Document& doc, CharIndex anchor, CharIndex head,
                                         std::string_view unit);

// Typing, deleting and line operations.
std::optional<HistoryEntry> op_insert_text(const Document& doc, std::string_view text,
                                           AutoPairOptions pairs);
std::optional<HistoryEntry> op_delete_left(const Document& doc, bool word,
                                           const TransformContext& context, AutoPairOptions pairs);
std::optional<HistoryEntry> op_delete_right(const Document& doc, bool word);
std::optional<HistoryEntry> op_line_operation(const Document& doc, const EditorAction& action,
                                              const TransformContext& context);

/// The char before `pos` for pairing decisions; none after a string prefix (f, b, r, ...).
std::optional<char32_t> auto_pair_prev_char(const DocText& text, CharIndex pos,
                                            const EditLanguage& language);
bool char_allows_auto_close(std::optional<char32_t> c);
bool string_in_progress_at(const Document& doc, CharIndex caret, char32_t quote);
bool caret_in_empty_pair(const Document& doc, CharIndex anchor, CharIndex head,
                         AutoPairOptions pairs);

/// The selected line block of a range: first line of its lower end to the line of its upper
/// end, less one when that end is at column 0 of a later line.
std::pair<LineIndex, LineIndex> selected_lines(const DocText& text, CharIndex anchor,
                                               CharIndex head);

} // namespace quorv::core
