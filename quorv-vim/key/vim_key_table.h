#pragma once

// The fixed vocabulary of the Vim emulation: 282 rows, each a key sequence in key notation and
// the command it stands for in some modes, compiled into one lookup tree per mode.

#include "quorv-vim/key/vim_key.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::vim {

enum class VimMotion : std::uint8_t {
    Left = 0,
    Right,
    BackspaceLeft,
    SpaceRight,
    LineStart,
    FirstNonBlank,
    LineEnd,
    LastNonBlank,
    ScreenLineStart,
    ScreenFirstNonBlank,
    ScreenLineEnd,
    ScreenLastNonBlank,
    ScreenMiddle,
    Column,
    FindForward,
    FindBackward,
    TillForward,
    TillBackward,
    RepeatFind,
    RepeatFindReverse,
    Up,
    Down,
    ScreenUp,
    ScreenDown,
    PrevLineStart,
    NextLineStart,
    CountLineStart,
    DocumentStart,
    GotoLine,
    DocumentEnd,
    MatchPair,
    WindowTop,
    WindowMiddle,
    WindowBottom,
    WordForward,
    BigWordForward,
    WordBackward,
    BigWordBackward,
    WordEnd,
    BigWordEnd,
    WordEndBackward,
    BigWordEndBackward,
    SentenceBackward,
    SentenceForward,
    ParagraphBackward,
    ParagraphForward,
    SectionBackward,
    SectionForward,
    SectionEndBackward,
    SectionEndForward,
    UnmatchedParenBackward,
    UnmatchedBraceBackward,
    UnmatchedParenForward,
    UnmatchedBraceForward,
    SearchForward,
    SearchBackward,
    SearchNext,
    SearchPrevious,
    WordUnderCursorForward,
    WordUnderCursorBackward,
    PartialWordForward,
    PartialWordBackward,
    MarkExact,
    MarkLine,
};

/// In an `OperatorShortcut`, the motion slot holding this applies the operator to whole lines.
inline constexpr std::uint8_t vim_whole_line_motion = 255;

enum class VimOperator : std::uint8_t {
    Delete = 0,
    Change,
    Yank,
    ShiftRight,
    ShiftLeft,
    ToggleCase,
    Lowercase,
    Uppercase,
    Rot13,
    Join,
    JoinRaw,
    Comment,
    Reindent,
    Format,
    Fold,
    Filter,
    Surround, // carries a character; no row
};

enum class VimTextObject : std::uint8_t {
    Word = 0,
    BigWord,
    Sentence,
    Paragraph,
    Parens,
    Brackets,
    Braces,
    AngleBrackets,
    Tag,
    DoubleQuotes,
    SingleQuotes,
    Backticks,
    NextMatch,
    PreviousMatch,
    Indent,
};

enum class VimAction : std::uint8_t {
    InsertBefore = 0,
    Append,
    InsertAtFirstNonBlank,
    InsertAtColumnZero,
    AppendAtLineEnd,
    InsertAtLastInsert,
    OpenLineBelow,
    OpenLineAbove,
    ReplaceChar,
    ToggleCaseChar,
    PutAfter,
    PutBefore,
    PutAfterMoveCursor,
    PutBeforeMoveCursor,
    PutAdjustIndent,
    JoinLines,
    JoinLinesRaw,
    Undo,
    Redo,
    RepeatChange,
    VisualChar,
    VisualLine,
    VisualReselect,
    VisualOtherEnd,
    Escape,
    VisualBlock,
    VisualInsert,
    VisualAppend,
    VisualOtherCorner,
    ReplaceMode,
    Increment,
    Decrement,
    SetMark,
    JumpBack,
    JumpForward,
    ChangeBack,
    ChangeForward,
    SelectNextMatch,
    SelectPreviousMatch,
    Scroll,
    FoldCommand,
    Interrupt,
    InsertBackspace,
    InsertDeleteWordBefore,
    InsertDeleteLineBefore,
    InsertIndent,
    InsertOutdent,
    InsertRegister,
    InsertRunOneCommand,
    InsertCopyFromBelow,
    InsertCopyFromAbove,
    CommandLine,
    RecordMacro,
    PlayMacro,
    RepeatSubstitute,
    RepeatSubstituteAllLines,
    GotoDefinition,
    GSlash,
    GotoFile,
    NextTab,
    PreviousTab,
    CharacterInfo,
    WriteAndClose,
    CloseWithoutWriting,
    DeleteSurround,
    ChangeSurround,
    WindowMove,
    AlternateFile,
    DeleteFold,
    ExMode,
    KeywordLookup,
    UndoLine,
};

enum class VimTableCommandKind : std::uint8_t {
    Motion = 0,
    Operator,
    VisualOperatorLinewise,
    VisualLineOperator,
    VisualBackspace,
    OperatorShortcut,
    TextObject,
    Surround,
    Action,
    SelectRegister,
    ForceMotionKind,
};

/// A table command: its kind and up to two payload bytes, read through the accessors that fit
/// the kind.
struct VimTableCommand {
    VimTableCommandKind kind = VimTableCommandKind::Motion;
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    VimMotion motion() const { return VimMotion(first); }
    VimOperator op() const { return VimOperator(first); }
    VimAction action() const { return VimAction(first); }
    VimTextObject object() const { return VimTextObject(second); }
    bool around() const { return first != 0; }
    /// `Action`: the sub-kind of Scroll, FoldCommand and WindowMove.
    std::uint8_t sub_kind() const { return second; }
    /// `VisualLineOperator`: a blockwise selection reaches each line's end.
    bool to_line_end() const { return second != 0; }
    /// `OperatorShortcut`: the motion, or `vim_whole_line_motion`.
    std::uint8_t shortcut_motion() const { return second; }
    /// `ForceMotionKind`: 0 characterwise, 1 linewise, 2 blockwise.
    std::uint8_t force_kind() const { return first; }

    friend bool operator==(const VimTableCommand&, const VimTableCommand&) = default;
};

namespace vim_mode_bit {
inline constexpr std::uint8_t normal = 1;
inline constexpr std::uint8_t visual = 2;
inline constexpr std::uint8_t operator_pending = 4;
inline constexpr std::uint8_t insert = 8;
} // namespace vim_mode_bit

struct VimKeyEntry {
    std::string_view notation;
    VimTableCommand command;
    std::uint8_t modes = 0;
    bool takes_char = false;
    bool unsupported = false;
};

inline constexpr std::size_t vim_key_table_rows = 282;

enum class VimTableMode : std::uint8_t {
    Normal = 0,
    Visual,
    OperatorPending,
    Insert,
};

/// One lookup tree. Node 0 is the root; children are kept in key order.
class VimKeyTrie {
public:
    struct Node {
        std::vector<std::pair<VimKey, std::uint16_t>> children;
        bool terminal = false;
        std::uint16_t row = 0;
    };

    VimKeyTrie();
    std::size_t node_count() const { return nodes_.size(); }
    const Node& node(std::uint16_t index) const { return nodes_[index]; }
    /// The child of `node` along `key`, if any (a binary search among its children).
    std::optional<std::uint16_t> step(std::uint16_t node, const VimKey& key) const;
    /// Inserts a row; false when it cannot go in (a prefix or a duplicate of an earlier row,
    /// an empty sequence, or no node index left).
    bool insert(const std::vector<VimKey>& keys, std::uint16_t row);
    std::size_t terminal_count() const;

private:
    std::vector<Node> nodes_;
};

class VimKeyTable {
public:
    VimKeyTable();
    const VimKeyEntry& row(std::size_t index) const;
    const std::vector<VimKey>& row_keys(std::size_t index) const { return keys_[index]; }
    const VimKeyTrie& trie(VimTableMode mode) const { return tries_[std::size_t(mode)]; }

private:
    std::vector<std::vector<VimKey>> keys_;
    std::array<VimKeyTrie, 4> tries_;
};

/// The process-wide table, built on first use.
const VimKeyTable& vim_key_table();

} // namespace quorv::vim
