#pragma once

#include <cstdint>

// The choices an editor action carries besides its kind, one enum per meaning.
namespace quorv::core {

/// Whether a caret motion moves the caret or extends the selection.
enum class Select : std::uint8_t {
    Move = 0,
    Extend = 1,
};

/// How far Left, Right, DeleteLeft and DeleteRight go.
enum class StepUnit : std::uint8_t {
    Char = 0,
    Word = 1,
};

/// Which way MoveLines and CopyLines go, and on which side InsertLine adds its line.
enum class LineDirection : std::uint8_t {
    Up = 0,
    Down = 1,
};

/// What the escape commands convert when the selection is a caret: nothing, or the whole text.
enum class EscapeScope : std::uint8_t {
    Selection = 0,
    WholeTextAtCaret = 1,
};

enum class CaseVariant : std::uint8_t {
    Upper = 0,
    Lower = 1,
    Title = 2,
};

enum class SortOrder : std::uint8_t {
    Ascending = 0,
    Descending = 1,
};

/// Whether dropped text moves from the selection or is copied.
enum class DropMode : bool {
    Move = false,
    Copy = true,
};

enum class JsonLayout : bool {
    Pretty = false,
    Compact = true,
};

} // namespace quorv::core
