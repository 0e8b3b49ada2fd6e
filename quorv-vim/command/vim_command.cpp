/*
 * Assembles editor commands from keys fed one at a time. vim_parser_feed handles mode changes,
 * awaited characters, counts and cancelling, then walks the key trie; a finished row goes to
 * vim_parser_complete_entry, which either stores its part in the parser and reports Pending or
 * builds the command. Everything typed so far lives in the VimCommandParser, and every result
 * other than Pending leaves it reset, so the next key starts a new command.
 */
#include "quorv-vim/command/vim_command.h"

#include <algorithm>

namespace quorv::vim {
namespace {

using Kind = VimTableCommandKind;

// OperatorPending falls under Normal, so a caller switching between those two does not look like a
// mode change. The operator trie is picked from the parser's own pending_operator instead.
VimTableMode table_mode_of(VimMode mode)
{
    switch (mode) {
    case VimMode::Visual:
        return VimTableMode::Visual;
    case VimMode::Insert:
        return VimTableMode::Insert;
    default:
        return VimTableMode::Normal;
    }
}

VimOptionalCount folded(const VimCommandParser& parser)
{
    const VimOptionalCount& a = parser.first_count;
    const VimOptionalCount& b = parser.current_count;
    if (a.present && b.present) {
        // Counts before and after an operator multiply: 2 and 3 give 6. Two counts near
        // vim_count_max make a product close to 10^18, which needs 64 bits before it is clamped.
        const std::uint64_t product = std::uint64_t(a.value) * b.value;
        return {true, static_cast<std::uint32_t>(std::min<std::uint64_t>(product, vim_count_max))};
    }
    if (a.present)
        return a;
    return b;
}

// At an operator, a register or a forced kind the counts typed so far become one.
void fold_counts(VimCommandParser& parser)
{
    // Emptying current_count lets later digits begin a new count. With 2, a register, 3, an
    // operator, 4 and a motion, first_count goes from 2 to 6 and the command gets 24.
    parser.first_count = folded(parser);
    parser.current_count = {};
}

VimParseResult ended(VimCommandParser& parser, VimParseStatus status)
{
    vim_parser_reset(parser);
    return {status, {}};
}

VimParseResult pending()
{
    return {VimParseStatus::Pending, {}};
}

// Every completing path: the folded count, the register, and the command, or Unsupported when
// an unsupported row took part.
VimParseResult complete(VimCommandParser& parser, VimCommand command, bool row_unsupported)
{
    // Flags, count and register must be read before the reset below clears them.
    const bool unsupported = parser.unsupported || row_unsupported;
    const VimOptionalCount count = folded(parser);
    // The count in a command is at least 1, even when none was typed; the status tells the two
    // cases apart. A typed 1 gives CommandWithCount, no count gives CommandReady, and both carry
    // 1.
    command.count = count.present ? std::max<std::uint32_t>(count.value, 1) : 1;
    command.reg = parser.reg;
    vim_parser_reset(parser);
    if (unsupported)
        return {VimParseStatus::Unsupported, {}};
    return {count.present ? VimParseStatus::CommandWithCount : VimParseStatus::CommandReady,
            command};
}

// The next key is taken as an argument and sent, with this row, to vim_parser_complete_entry.
void await_char(VimCommandParser& parser, std::uint16_t row)
{
    parser.awaiting_char = true;
    parser.awaiting_row = row;
}

bool register_name_allowed(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return true;
    switch (c) {
    case U'"':
    case U'%':
    case U'*':
    case U'+':
    case U'-':
    case U'.':
    case U'/':
    case U':':
    case U'_':
        return true;
    default:
        return false;
    }
}

VimCommand operator_command(VimCommandKind kind, VimCommandOperator op,
                            std::optional<VisualKind> forced)
{
    VimCommand command;
    command.kind = kind;
    command.op = op;
    command.forced = forced;
    return command;
}

// Runs the surround sequences as a small state machine. It is entered without a character for the
// "s" key itself and with one for each awaited character. For "ys", a motion and ")", the yank
// operator is pending, "s" sets AddMotion, the motion is stored by vim_parser_complete_entry, and
// ")" arrives here under AddChar to complete an OperatorMotion whose operator is Surround.
VimParseResult complete_surround(VimCommandParser& parser, std::uint16_t row,
                                 std::optional<char32_t> character)
{
    const VimKeyEntry& entry = vim_key_table().row(row);
    if (entry.takes_char && parser.surround == VimSurroundStep::None) {
        // Visual "S" and its character.
        if (!character)
            return ended(parser, VimParseStatus::Invalid);
        return complete(parser,
                        operator_command(VimCommandKind::VisualOperator,
                                         {VimOperator::Surround, *character}, parser.forced),
                        entry.unsupported);
    }
    // A second "s" in place of a motion means whole lines, and only the character is still needed.
    if (!character) {
        // The "s" key itself, while an operator is pending.
        if (parser.surround == VimSurroundStep::AddMotion) {
            parser.surround = VimSurroundStep::LinesChar;
            await_char(parser, parser.surround_row);
            return pending();
        }
        if (parser.surround != VimSurroundStep::None || !parser.pending_operator)
            return ended(parser, VimParseStatus::Invalid);
        // Kept because a motion has its own row: the character that follows it must be routed back
        // here, not to the motion.
        parser.surround_row = row;
        // The pending operator decides what "s" means: delete, change or add a surround. Any other
        // operator makes the sequence invalid.
        switch (*parser.pending_operator) {
        case VimOperator::Delete:
            parser.surround = VimSurroundStep::DeleteChar;
            await_char(parser, row);
            return pending();
        case VimOperator::Change:
            parser.surround = VimSurroundStep::ChangeOld;
            await_char(parser, row);
            return pending();
        case VimOperator::Yank:
            parser.surround = VimSurroundStep::AddMotion;
            return pending();
        default:
            return ended(parser, VimParseStatus::Invalid);
        }
    }
    const char32_t c = *character;
    VimCommand command;
    switch (parser.surround) {
    case VimSurroundStep::DeleteChar:
        command.kind = VimCommandKind::Action;
        command.action = VimAction::DeleteSurround;
        command.character = c;
        return complete(parser, command, false);
    case VimSurroundStep::ChangeOld:
        // The first character is set aside and a second is awaited on the same row. For "cs", "("
        // and "[", the command ends with "(" in sub_kind and "[" in character.
        parser.surround_old = c;
        parser.surround = VimSurroundStep::ChangeNew;
        await_char(parser, row);
        return pending();
    case VimSurroundStep::ChangeNew:
        command.kind = VimCommandKind::Action;
        command.action = VimAction::ChangeSurround;
        command.sub_kind = parser.surround_old;
        command.character = c;
        return complete(parser, command, false);
    case VimSurroundStep::AddChar:
        // The pending operator is still Yank at this point, so the command takes Surround as its
        // operator and only the stored target is reused.
        if (parser.stored_is_object) {
            command = operator_command(VimCommandKind::OperatorObject,
                                       {VimOperator::Surround, c}, parser.forced);
            command.object = parser.stored_object;
        } else {
            command = operator_command(VimCommandKind::OperatorMotion,
                                       {VimOperator::Surround, c}, parser.forced);
            command.motion = parser.stored_motion;
            command.character = parser.stored_char;
        }
        return complete(parser, command, false);
    case VimSurroundStep::LinesChar:
        return complete(parser,
                        operator_command(VimCommandKind::OperatorLines,
                                         {VimOperator::Surround, c}, parser.forced),
                        false);
    default:
        return ended(parser, VimParseStatus::Invalid);
    }
}

} // namespace

bool VimCommandParser::pending() const
{
    // The unsupported flag needs no test here, as it is only set along with pending_operator or
    // forced.
    return current_count.present || first_count.present || reg || pending_operator || forced
           || node != 0 || awaiting_char || surround != VimSurroundStep::None;
}

void vim_parser_reset(VimCommandParser& parser)
{
    // The key list keeps its storage; everything else starts over but the mode stamp.
    std::vector<VimKey> keys = std::move(parser.keys);
    keys.clear();
    // Keeping the stamp stops the next key in the same mode from being taken for a mode change.
    const VimTableMode stamp = parser.mode_stamp;
    parser = VimCommandParser();
    parser.keys = std::move(keys);
    parser.mode_stamp = stamp;
}

void vim_parser_record_key(VimCommandParser& parser, const VimKey& key)
{
    // Keys past the limit are dropped from the list only; they still take part in parsing.
    if (parser.keys.size() < vim_pending_keys_max)
        parser.keys.push_back(key);
}

VimParseResult vim_parser_finish_doubled(VimCommandParser& parser, VimOperator op)
{
    // The row flag is false because parser.unsupported already holds the operator row's flag.
    return complete(parser, operator_command(VimCommandKind::OperatorLines, {op, 0}, parser.forced),
                    false);
}

// Applies a finished table row. With no operator pending, a motion, object or action is a command
// by itself; with one, a motion or object becomes its target. Registers, forced kinds and fresh
// operators outside Visual mode only add to the parser and return Pending. The character is empty
// for rows that take none.
VimParseResult vim_parser_complete_entry(VimCommandParser& parser, std::uint16_t row,
                                         std::optional<char32_t> character)
{
    const VimKeyEntry& entry = vim_key_table().row(row);
    const VimTableCommand& table = entry.command;
    VimCommand command;
    switch (table.kind) {
    case Kind::Motion:
        if (!parser.pending_operator) {
            command.kind = VimCommandKind::Motion;
            command.motion = table.motion();
            command.character = character;
            return complete(parser, command, entry.unsupported);
        }
        // After "ys" the motion is only a target, so it waits in the parser, with its own
        // character if it had one, until the surround character arrives.
        if (parser.surround == VimSurroundStep::AddMotion) {
            parser.stored_is_object = false;
            parser.stored_motion = table.motion();
            parser.stored_char = character;
            parser.surround = VimSurroundStep::AddChar;
            await_char(parser, parser.surround_row);
            return pending();
        }
        if (parser.surround != VimSurroundStep::None)
            return ended(parser, VimParseStatus::Invalid);
        command = operator_command(VimCommandKind::OperatorMotion, {*parser.pending_operator, 0},
                                   parser.forced);
        command.motion = table.motion();
        command.character = character;
        return complete(parser, command, entry.unsupported);
    case Kind::Operator:
        if (parser.surround != VimSurroundStep::None)
            return ended(parser, VimParseStatus::Invalid);
        if (!parser.pending_operator) {
            // In Visual mode the selection is already the target, so the operator completes at
            // once.
            if (parser.mode_stamp == VimTableMode::Visual)
                return complete(parser,
                                operator_command(VimCommandKind::VisualOperator, {table.op(), 0},
                                                 parser.forced),
                                entry.unsupported);
            parser.pending_operator = table.op();
            // Remembered so that vim_parser_feed can compare the next key with the last key of
            // this operator.
            parser.operator_row = row;
            // An unsupported operator does not stop the parse. The flag is kept so that the rest
            // of the sequence is consumed before Unsupported is reported.
            parser.unsupported = parser.unsupported || entry.unsupported;
            fold_counts(parser);
            return pending();
        }
        // Repeating the same operator acts on lines; a different one after it is invalid.
        if (*parser.pending_operator != table.op())
            return ended(parser, VimParseStatus::Invalid);
        return complete(parser,
                        operator_command(VimCommandKind::OperatorLines, {table.op(), 0},
                                         parser.forced),
                        entry.unsupported);
    case Kind::VisualOperatorLinewise:
        // The linewise kind is fixed here and replaces any forced kind held in the parser.
        return complete(parser,
                        operator_command(VimCommandKind::VisualOperator, {table.op(), 0},
                                         VisualKind::Line),
                        entry.unsupported);
    case Kind::VisualLineOperator:
        command = operator_command(VimCommandKind::VisualLineOperator, {table.op(), 0},
                                   parser.forced);
        command.to_line_end = table.to_line_end();
        return complete(parser, command, entry.unsupported);
    case Kind::VisualBackspace:
        // A register picked by the user wins; "-" is only the default.
        if (!parser.reg)
            parser.reg = U'-';
        return complete(parser,
                        operator_command(VimCommandKind::VisualOperator,
                                         {VimOperator::Delete, 0}, parser.forced),
                        entry.unsupported);
    case Kind::OperatorShortcut:
        // The whole-line marker is not a motion, so it has to be caught before the value is
        // converted to VimMotion below.
        if (table.shortcut_motion() == vim_whole_line_motion)
            return complete(parser,
                            operator_command(VimCommandKind::OperatorLines, {table.op(), 0},
                                             parser.forced),
                            entry.unsupported);
        command = operator_command(VimCommandKind::OperatorMotion, {table.op(), 0}, parser.forced);
        command.motion = VimMotion(table.shortcut_motion());
        return complete(parser, command, entry.unsupported);
    case Kind::TextObject: {
        const VimObjectRef object{table.around(), table.object()};
        if (!parser.pending_operator) {
            command.kind = VimCommandKind::TextObject;
            command.object = object;
            return complete(parser, command, entry.unsupported);
        }
        if (parser.surround == VimSurroundStep::AddMotion) {
            parser.stored_is_object = true;
            parser.stored_object = object;
            parser.surround = VimSurroundStep::AddChar;
            await_char(parser, parser.surround_row);
            return pending();
        }
        if (parser.surround != VimSurroundStep::None)
            return ended(parser, VimParseStatus::Invalid);
        command = operator_command(VimCommandKind::OperatorObject, {*parser.pending_operator, 0},
                                   parser.forced);
        command.object = object;
        return complete(parser, command, entry.unsupported);
    }
    case Kind::Surround:
        return complete_surround(parser, row, character);
    case Kind::Action:
        command.kind = VimCommandKind::Action;
        command.action = table.action();
        command.sub_kind = table.sub_kind();
        command.character = character;
        return complete(parser, command, entry.unsupported);
    case Kind::SelectRegister: {
        // A missing character becomes 0, which is not an allowed name and ends as Invalid. "#" and
        // "=" are tested first so that they report Unsupported instead.
        const char32_t c = character.value_or(0);
        if (c == U'#' || c == U'=')
            return ended(parser, VimParseStatus::Unsupported);
        if (!register_name_allowed(c))
            return ended(parser, VimParseStatus::Invalid);
        parser.reg = c;
        fold_counts(parser);
        return pending();
    }
    case Kind::ForceMotionKind:
        parser.forced = VisualKind(table.force_kind());
        parser.unsupported = parser.unsupported || entry.unsupported;
        // As with an operator, digits typed after this start a new count that multiplies the
        // earlier one.
        fold_counts(parser);
        return pending();
    }
    return ended(parser, VimParseStatus::Invalid);
}

// The order of the checks matters: an awaited character comes before everything but the mode
// change, so a digit can be an argument, and counts come before the trie lookup.
VimParseResult vim_parser_feed(VimCommandParser& parser, VimMode mode, const VimKey& typed)
{
    const VimTableMode table_mode = table_mode_of(mode);
    // A change of mode drops whatever was half typed in the old one.
    if (parser.mode_stamp != table_mode) {
        vim_parser_reset(parser);
        parser.mode_stamp = table_mode;
    }
    const VimKeyTable& table = vim_key_table();
    const bool insert = table_mode == VimTableMode::Insert;
    const VimKey escape = vim_named_key(VimNamedKey::EscKey);
    VimKey key = typed;
    // Outside Insert, Ctrl-C cancels like Escape, but only when there is something to cancel;
    // otherwise it is looked up as itself.
    if (!insert && key == vim_char_key(U'c', vim_modifier::ctrl) && parser.pending())
        key = escape;

    if (parser.awaiting_char) {
        vim_parser_record_key(parser, key);
        if (key == escape)
            return ended(parser, VimParseStatus::Cancelled);
        std::optional<char32_t> character;
        if (key.kind == VimKeyKind::Named) {
            // Enter and Tab stand for characters when unmodified. Other named keys, and characters
            // with any modifier but Shift, leave the argument empty and end the command as
            // Invalid.
            if (key.modifiers == 0 && key.named == VimNamedKey::EnterKey)
                character = U'\r';
            else if (key.modifiers == 0 && key.named == VimNamedKey::TabKey)
                character = U'\t';
        } else if ((key.modifiers & ~vim_modifier::shift) == 0) {
            character = key.character;
        }
        if (!character)
            return ended(parser, VimParseStatus::Invalid);
        // Cleared before the call, because the row may ask for another character, as "cs" does
        // after the old one. Clearing it afterwards would undo that request.
        parser.awaiting_char = false;
        return vim_parser_complete_entry(parser, parser.awaiting_row, character);
    }
    // Taken before this key changes the parser. It separates a first key that the table does not
    // know, NotVimKey, from one that breaks a sequence, Invalid.
    const bool fresh = !parser.pending();

    // Inside a multi-key sequence a digit belongs to the trie. At its root "0" extends a count, as
    // in 10, but with no count begun it goes on to the lookup.
    if (!insert && parser.node == 0) {
        if (key.kind == VimKeyKind::Character && key.modifiers == 0 && key.character >= U'0'
            && key.character <= U'9'
            && (key.character != U'0' || parser.current_count.present)) {
            const std::uint32_t old = parser.current_count.present ? parser.current_count.value : 0;
            const std::uint32_t digit = key.character - U'0';
            // Below 100,000,000 another digit still fits: 99,999,999 followed by 9 gives exactly
            // vim_count_max. From there on the value is pinned to that maximum.
            const std::uint32_t value = old < 100'000'000 ? old * 10 + digit : vim_count_max;
            // A digit that leaves a pinned count unchanged is not recorded.
            const bool changed = !parser.current_count.present || value != old;
            parser.current_count = {true, value};
            if (changed)
                vim_parser_record_key(parser, key);
            return pending();
        }
        if (key == vim_named_key(VimNamedKey::DeleteKey) && parser.current_count.present) {
            const std::uint32_t old = parser.current_count.value;
            // Removes the last digit: 12 becomes 1, and a single digit leaves no count at all.
            parser.current_count = {old >= 10, old / 10};
            const VimKey digit = vim_char_key(U'0' + old % 10);
            // The list is capped, so its last key need not be the digit being removed.
            if (!parser.keys.empty() && parser.keys.back() == digit)
                parser.keys.pop_back();
            // A register or operator typed earlier keeps the command alive; if the count was all
            // there was, the parse is cancelled.
            if (parser.pending())
                return pending();
            return ended(parser, VimParseStatus::Cancelled);
        }
    }
    // In Visual mode, with no operator and no sequence under way, Escape is not used up by a
    // pending count or register but goes on to the Visual trie.
    if (key == escape && parser.pending()
        && !(table_mode == VimTableMode::Visual && parser.node == 0 && !parser.pending_operator))
        return ended(parser, VimParseStatus::Cancelled);

    if (parser.node == 0 && parser.pending_operator) {
        const std::vector<VimKey>& operator_keys = table.row_keys(parser.operator_row);
        // Lets an operator of several keys be doubled by its last key alone, so one typed "gu" is
        // finished by a further "u". A one-key operator is doubled through its table row instead.
        if (operator_keys.size() >= 2 && key == operator_keys.back()) {
            vim_parser_record_key(parser, key);
            return vim_parser_finish_doubled(parser, *parser.pending_operator);
        }
    }

    // A node number is only valid in its own trie. The choice cannot change in mid-sequence, since
    // node is back at 0 before a row can set pending_operator, and a mode change resets the
    // parser.
    const VimKeyTrie& trie =
        table.trie(parser.pending_operator ? VimTableMode::OperatorPending : table_mode);
    const std::optional<std::uint16_t> child = trie.step(parser.node, key);
    if (!child)
        return ended(parser, fresh ? VimParseStatus::NotVimKey : VimParseStatus::Invalid);
    vim_parser_record_key(parser, key);
    const VimKeyTrie::Node& node = trie.node(*child);
    // A terminal node ends the sequence at once, without waiting for a longer one.
    if (!node.terminal) {
        parser.node = *child;
        return pending();
    }
    // Back to the root before the row acts, because the row may leave the parser pending and the
    // next key must start a new lookup.
    parser.node = 0;
    if (table.row(node.row).takes_char) {
        await_char(parser, node.row);
        return pending();
    }
    return vim_parser_complete_entry(parser, node.row, std::nullopt);
}

} // namespace quorv::vim
