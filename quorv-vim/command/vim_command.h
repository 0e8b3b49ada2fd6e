#pragma once

// Command assembly: keys go in one at a time; counts, a register, an operator, a forced motion
// kind, a table row and its character argument come out as one command, with a status after
// every key. The surround sequences ("ys", "ds", "cs", visual "S") are assembled here too.

#include "quorv-vim/key/vim_key.h"
#include "quorv-vim/key/vim_key_table.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorv::vim {

enum class VisualKind : std::uint8_t {
    Char = 0,
    Line = 1,
    Block = 2,
};

inline constexpr std::uint32_t vim_count_max = 999'999'999;
inline constexpr std::size_t vim_pending_keys_max = 64;

/// An operator as a command carries it: a table operator, or Surround with its character.
struct VimCommandOperator {
    VimOperator op = VimOperator::Delete;
    char32_t surround_char = 0;
    friend bool operator==(const VimCommandOperator&, const VimCommandOperator&) = default;
};

struct VimObjectRef {
    bool around = false;
    VimTextObject object = VimTextObject::Word;
    friend bool operator==(const VimObjectRef&, const VimObjectRef&) = default;
};

enum class VimCommandKind : std::uint8_t {
    OperatorMotion,
    OperatorObject,
    OperatorLines,
    VisualOperator,
    VisualLineOperator,
    Motion,
    TextObject,
    Action,
};

struct VimCommand {
    VimCommandKind kind = VimCommandKind::Motion;
    std::uint32_t count = 1;
    std::optional<char32_t> reg;
    VimCommandOperator op;
    VimMotion motion = VimMotion::Left;
    std::optional<char32_t> character; // of a motion or an action
    VimObjectRef object;
    std::optional<VisualKind> forced;
    bool to_line_end = false;
    VimAction action = VimAction::InsertBefore;
    /// Action sub-kind; for ChangeSurround, the old character.
    char32_t sub_kind = 0;

    friend bool operator==(const VimCommand&, const VimCommand&) = default;
};

enum class VimParseStatus : std::uint8_t {
    CommandReady = 0,
    CommandWithCount = 1,
    Pending = 2,
    Unsupported = 4,
    Invalid = 5,
    Cancelled = 6,
    NotVimKey = 7,
};

enum class VimMode : std::uint8_t {
    Normal = 0,
    Visual,
    OperatorPending,
    Insert,
};

enum class VimSurroundStep : std::uint8_t {
    None,
    DeleteChar,   // "ds": the character to remove
    ChangeOld,    // "cs": the character to replace
    ChangeNew,    // "cs" and the old one: the new character
    AddMotion,    // "ys": a motion or object comes next
    AddChar,      // "ys" and a motion or object: the character to surround with
    LinesChar,    // "yss": the character to surround the lines with
};

struct VimOptionalCount {
    bool present = false;
    std::uint32_t value = 0;
};

struct VimCommandParser {
    std::vector<VimKey> keys;
    VimOptionalCount first_count;
    VimOptionalCount current_count;
    std::optional<VimOperator> pending_operator;
    std::uint16_t operator_row = 0;
    std::optional<char32_t> reg;
    VimSurroundStep surround = VimSurroundStep::None;
    std::uint16_t surround_row = 0;
    // What "ys" stored for its character: a motion with its character, or an object.
    bool stored_is_object = false;
    VimMotion stored_motion = VimMotion::Left;
    std::optional<char32_t> stored_char;
    VimObjectRef stored_object;
    char32_t surround_old = 0;
    bool awaiting_char = false;
    std::uint16_t awaiting_row = 0;
    std::uint16_t node = 0;
    bool unsupported = false;
    VimTableMode mode_stamp = VimTableMode::Normal;
    std::optional<VisualKind> forced;

    /// Anything typed towards a command.
    bool pending() const;
};

struct VimParseResult {
    VimParseStatus status = VimParseStatus::Pending;
    VimCommand command; // with CommandReady and CommandWithCount
};

void vim_parser_reset(VimCommandParser& parser);
VimParseResult vim_parser_feed(VimCommandParser& parser, VimMode mode, const VimKey& key);
VimParseResult vim_parser_complete_entry(VimCommandParser& parser, std::uint16_t row,
                                         std::optional<char32_t> character);
VimParseResult vim_parser_finish_doubled(VimCommandParser& parser, VimOperator op);
void vim_parser_record_key(VimCommandParser& parser, const VimKey& key);

} // namespace quorv::vim
