/*
 * Defines the Vim key bindings as one constant table of rows and makes them searchable by key
 * sequence. A row joins a notation to a command, the modes it applies in and two flags; its
 * position in the array is its number. On the first call of vim_key_table() the table parses the
 * notations into keys and inserts the rows into one trie for each mode they belong to. A lookup
 * starts at node 0, follows step() key by key to a terminal node, and passes the row number found
 * there to row(). Within a mode no sequence may be the beginning of another, since a terminal node
 * has no children.
 */
#include "quorv-vim/key/vim_key_table.h"

#include <algorithm>
#include <limits>

namespace quorv::vim {
namespace {

using K = VimTableCommandKind;
using vim_mode_bit::insert;
using vim_mode_bit::normal;
using vim_mode_bit::operator_pending;
using vim_mode_bit::visual;

// Operators also use this mask, though they can be typed after another operator; row_belongs adds
// that case.
constexpr std::uint8_t nv = normal | visual;
constexpr std::uint8_t nvo = normal | visual | operator_pending;
// Text objects are left out of normal mode because their first keys, i and a, are complete
// commands there.
constexpr std::uint8_t vo = visual | operator_pending;

// The meaning of first and second depends on the kind. For an Action they are the action and its
// sub_kind, for a TextObject the around flag and the object, for an OperatorShortcut the operator
// and a motion. Code that reads a row must look at kind before converting either number back to an
// enum. With takes_char one more key follows the notation as the argument, as in f and the
// character to find.
constexpr VimKeyEntry entry(std::string_view notation, VimTableCommandKind kind, std::uint8_t first,
                            std::uint8_t second, std::uint8_t modes, bool takes_char = false,
                            bool unsupported = false)
{
    return {notation, {kind, first, second}, modes, takes_char, unsupported};
}

// Motions apply in normal, visual and operator-pending mode unless the line below says otherwise.
constexpr VimKeyEntry motion(std::string_view notation, VimMotion m, bool takes_char = false)
{
    // In visual mode <BS> and <C-h> have rows of their own as VisualBackspace. Giving
    // BackspaceLeft the visual bit as well would put the same keys into one trie twice, and insert
    // refuses the second.
    const std::uint8_t modes =
        m == VimMotion::BackspaceLeft ? std::uint8_t(normal | operator_pending) : nvo;
    return entry(notation, K::Motion, std::uint8_t(m), 0, modes, takes_char);
}

// An operator that is marked unsupported still has a row, so that its keys are recognised: the
// parser tests expect gqq to end as Unsupported and not as Invalid.
constexpr VimKeyEntry op(std::string_view notation, VimOperator o, std::uint8_t modes,
                         bool unsupported = false)
{
    return entry(notation, K::Operator, std::uint8_t(o), 0, modes, false, unsupported);
}

// Several notations may give the same command: "i(", "i)" and "ib" all store 0 for around and
// Parens for the object.
constexpr VimKeyEntry object(std::string_view notation, bool around, VimTextObject o)
{
    return entry(notation, K::TextObject, around ? 1 : 0, std::uint8_t(o), vo);
}

// sub_kind tells apart the rows that share an action: zt is Scroll with 6 and z<CR> is Scroll with
// 7. Keys that do the same thing repeat the number, as <C-f>, <PageDown> and <S-Down> do with 4.
// Whoever carries out the action has to agree with these numbers, as they have no names here.
constexpr VimKeyEntry action(std::string_view notation, VimAction a, std::uint8_t modes,
                             std::uint8_t sub_kind = 0, bool takes_char = false,
                             bool unsupported = false)
{
    return entry(notation, K::Action, std::uint8_t(a), sub_kind, modes, takes_char, unsupported);
}

// One key for an operator with its motion: x stores Delete and Right, and the parser tests expect
// the same command from it as from an operator followed by that motion. m is a plain number, not a
// VimMotion, so that it can also hold the whole-line value below. Normal mode alone has these
// rows; in visual mode the same keys act on the selection and have separate rows.
constexpr VimKeyEntry shortcut(std::string_view notation, VimOperator o, std::uint8_t m)
{
    return entry(notation, K::OperatorShortcut, std::uint8_t(o), m, normal);
}

using M = VimMotion;
using O = VimOperator;
using T = VimTextObject;
using A = VimAction;
// Lets the rows below say takes_char where a bare true would tell the reader nothing.
constexpr bool takes_char = true;
// Fills the motion slot of S and Y. Code that reads a shortcut has to test for it before treating
// the number as a motion; the parser tests expect S to become an OperatorLines command.
constexpr std::uint8_t whole = vim_whole_line_motion;

// The rows, in the order their numbers give them.
constexpr VimKeyEntry rows[] = {
    entry("\"", K::SelectRegister, 0, 0, nv, takes_char),
    entry("v", K::ForceMotionKind, 0, 0, operator_pending),
    entry("V", K::ForceMotionKind, 1, 0, operator_pending),
    entry("<C-v>", K::ForceMotionKind, 2, 0, operator_pending),
    // [4] motions 0 to 53
    motion("h", M::Left),
    motion("<Left>", M::Left),
    motion("l", M::Right),
    motion("<Right>", M::Right),
    motion("<BS>", M::BackspaceLeft),
    motion("<C-h>", M::BackspaceLeft),
    motion("<Space>", M::SpaceRight),
    motion("0", M::LineStart),
    motion("<Home>", M::LineStart),
    motion("^", M::FirstNonBlank),
    motion("$", M::LineEnd),
    motion("<End>", M::LineEnd),
    motion("g_", M::LastNonBlank),
    motion("g0", M::ScreenLineStart),
    motion("g<Home>", M::ScreenLineStart),
    motion("g^", M::ScreenFirstNonBlank),
    motion("g$", M::ScreenLineEnd),
    motion("g<End>", M::ScreenLastNonBlank),
    motion("gm", M::ScreenMiddle),
    motion("|", M::Column),
    motion("f", M::FindForward, takes_char),
    motion("F", M::FindBackward, takes_char),
    motion("t", M::TillForward, takes_char),
    motion("T", M::TillBackward, takes_char),
    motion(";", M::RepeatFind),
    motion(",", M::RepeatFindReverse),
    motion("k", M::Up),
    motion("<Up>", M::Up),
    motion("j", M::Down),
    motion("<C-j>", M::Down),
    motion("<C-n>", M::Down),
    motion("<C-p>", M::Up),
    motion("<Down>", M::Down),
    motion("gk", M::ScreenUp),
    motion("g<Up>", M::ScreenUp),
    motion("gj", M::ScreenDown),
    motion("g<Down>", M::ScreenDown),
    motion("-", M::PrevLineStart),
    motion("+", M::NextLineStart),
    motion("<CR>", M::NextLineStart),
    motion("_", M::CountLineStart),
    motion("gg", M::DocumentStart),
    motion("<C-Home>", M::DocumentStart),
    motion("G", M::GotoLine),
    motion("<C-End>", M::DocumentEnd),
    motion("%", M::MatchPair),
    motion("H", M::WindowTop),
    motion("M", M::WindowMiddle),
    motion("L", M::WindowBottom),
    motion("w", M::WordForward),
    motion("<S-Right>", M::WordForward),
    motion("W", M::BigWordForward),
    motion("<C-Right>", M::BigWordForward),
    motion("b", M::WordBackward),
    motion("<S-Left>", M::WordBackward),
    motion("B", M::BigWordBackward),
    motion("<C-Left>", M::BigWordBackward),
    motion("e", M::WordEnd),
    motion("E", M::BigWordEnd),
    motion("ge", M::WordEndBackward),
    motion("gE", M::BigWordEndBackward),
    motion("(", M::SentenceBackward),
    motion(")", M::SentenceForward),
    motion("{", M::ParagraphBackward),
    motion("}", M::ParagraphForward),
    motion("[[", M::SectionBackward),
    motion("]]", M::SectionForward),
    motion("[]", M::SectionEndBackward),
    motion("][", M::SectionEndForward),
    motion("[(", M::UnmatchedParenBackward),
    motion("[{", M::UnmatchedBraceBackward),
    motion("])", M::UnmatchedParenForward),
    motion("]}", M::UnmatchedBraceForward),
    // [77] operators
    op("d", O::Delete, nv),
    op("c", O::Change, nv),
    op("y", O::Yank, nv),
    op(">", O::ShiftRight, nv),
    op("<lt>", O::ShiftLeft, nv),
    op("g~", O::ToggleCase, nv),
    op("gu", O::Lowercase, nv),
    op("gU", O::Uppercase, nv),
    op("g?", O::Rot13, nv),
    op("gc", O::Comment, nv),
    op("=", O::Reindent, nv),
    op("gq", O::Format, nv, true),
    op("gw", O::Format, nv, true),
    op("zf", O::Fold, nv, true),
    op("!", O::Filter, nv, true),
    // [92] visual mode
    entry("<BS>", K::VisualBackspace, 0, 0, visual),
    entry("<C-h>", K::VisualBackspace, 0, 0, visual),
    op("x", O::Delete, visual),
    op("<Del>", O::Delete, visual),
    op("s", O::Change, visual),
    op("u", O::Lowercase, visual),
    op("U", O::Uppercase, visual),
    op("~", O::ToggleCase, visual),
    op("J", O::Join, visual),
    op("gJ", O::JoinRaw, visual),
    entry("X", K::VisualLineOperator, std::uint8_t(O::Delete), 0, visual),
    entry("D", K::VisualLineOperator, std::uint8_t(O::Delete), 1, visual),
    entry("Y", K::VisualLineOperator, std::uint8_t(O::Yank), 0, visual),
    entry("S", K::Surround, 0, 0, visual, takes_char),
    entry("s", K::Surround, 0, 0, operator_pending),
    entry("C", K::VisualLineOperator, std::uint8_t(O::Change), 1, visual),
    entry("R", K::VisualOperatorLinewise, std::uint8_t(O::Change), 0, visual),
    // [109] normal-mode shortcuts
    shortcut("x", O::Delete, std::uint8_t(M::Right)),
    shortcut("<Del>", O::Delete, std::uint8_t(M::Right)),
    shortcut("X", O::Delete, std::uint8_t(M::Left)),
    shortcut("D", O::Delete, std::uint8_t(M::LineEnd)),
    shortcut("C", O::Change, std::uint8_t(M::LineEnd)),
    shortcut("s", O::Change, std::uint8_t(M::Right)),
    shortcut("S", O::Change, whole),
    shortcut("Y", O::Yank, whole),
    // [117] text objects
    object("ii", false, T::Indent),
    object("ai", true, T::Indent),
    object("iw", false, T::Word),
    object("aw", true, T::Word),
    object("iW", false, T::BigWord),
    object("aW", true, T::BigWord),
    object("is", false, T::Sentence),
    object("as", true, T::Sentence),
    object("ip", false, T::Paragraph),
    object("ap", true, T::Paragraph),
    object("i(", false, T::Parens),
    object("i)", false, T::Parens),
    object("ib", false, T::Parens),
    object("a(", true, T::Parens),
    object("a)", true, T::Parens),
    object("ab", true, T::Parens),
    object("i[", false, T::Brackets),
    object("i]", false, T::Brackets),
    object("a[", true, T::Brackets),
    object("a]", true, T::Brackets),
    object("i{", false, T::Braces),
    object("i}", false, T::Braces),
    object("iB", false, T::Braces),
    object("a{", true, T::Braces),
    object("a}", true, T::Braces),
    object("aB", true, T::Braces),
    object("i<lt>", false, T::AngleBrackets),
    object("i>", false, T::AngleBrackets),
    object("a<lt>", true, T::AngleBrackets),
    object("a>", true, T::AngleBrackets),
    object("it", false, T::Tag),
    object("at", true, T::Tag),
    object("i\"", false, T::DoubleQuotes),
    object("a\"", true, T::DoubleQuotes),
    object("i'", false, T::SingleQuotes),
    object("a'", true, T::SingleQuotes),
    object("i`", false, T::Backticks),
    object("a`", true, T::Backticks),
    object("gn", false, T::NextMatch),
    object("gN", false, T::PreviousMatch),
    // [157] actions 0 to 22
    action("i", A::InsertBefore, normal),
    action("<Insert>", A::InsertBefore, normal),
    action("a", A::Append, normal),
    action("I", A::InsertAtFirstNonBlank, normal),
    action("gI", A::InsertAtColumnZero, normal),
    action("A", A::AppendAtLineEnd, normal),
    action("gi", A::InsertAtLastInsert, normal),
    action("o", A::OpenLineBelow, normal),
    action("O", A::OpenLineAbove, normal),
    action("r", A::ReplaceChar, nv, 0, takes_char),
    action("~", A::ToggleCaseChar, normal),
    action("p", A::PutAfter, nv),
    action("P", A::PutBefore, nv),
    action("gp", A::PutAfterMoveCursor, normal),
    action("gP", A::PutBeforeMoveCursor, normal),
    action("]p", A::PutAdjustIndent, normal),
    action("J", A::JoinLines, normal),
    action("gJ", A::JoinLinesRaw, normal),
    action("u", A::Undo, normal),
    action("<C-r>", A::Redo, normal),
    action(".", A::RepeatChange, normal),
    action("v", A::VisualChar, nv),
    action("V", A::VisualLine, nv),
    action("gv", A::VisualReselect, nv),
    // [181]
    action("o", A::VisualOtherEnd, visual),
    action("O", A::VisualOtherCorner, visual),
    // [183]
    action("<Esc>", A::Escape, visual | insert),
    action("<C-c>", A::Interrupt, nv),
    action("<C-v>", A::VisualBlock, nv),
    action("<C-q>", A::VisualBlock, nv),
    action("I", A::VisualInsert, visual),
    action("A", A::VisualAppend, visual),
    // [189] search motions
    motion("/", M::SearchForward),
    motion("?", M::SearchBackward),
    motion("n", M::SearchNext),
    motion("N", M::SearchPrevious),
    motion("*", M::WordUnderCursorForward),
    motion("#", M::WordUnderCursorBackward),
    motion("g*", M::PartialWordForward),
    motion("g#", M::PartialWordBackward),
    // [197]
    action("gn", A::SelectNextMatch, normal),
    action("gN", A::SelectPreviousMatch, normal),
    // [199] marks
    action("m", A::SetMark, nv, 0, takes_char),
    motion("`", M::MarkExact, takes_char),
    motion("'", M::MarkLine, takes_char),
    // [202]
    action("<C-o>", A::JumpBack, normal),
    action("<Tab>", A::JumpForward, normal),
    action("g;", A::ChangeBack, normal),
    action("g,", A::ChangeForward, normal),
    action("R", A::ReplaceMode, normal),
    action("<C-a>", A::Increment, normal),
    action("<C-x>", A::Decrement, normal),
    // [209] scrolling, then folds
    action("<C-e>", A::Scroll, nv, 0),
    action("<C-y>", A::Scroll, nv, 1),
    action("<C-d>", A::Scroll, nv, 2),
    action("<C-u>", A::Scroll, nv, 3),
    action("<C-f>", A::Scroll, nv, 4),
    action("<PageDown>", A::Scroll, nv, 4),
    action("<S-Down>", A::Scroll, nv, 4),
    action("<C-b>", A::Scroll, nv, 5),
    action("<PageUp>", A::Scroll, nv, 5),
    action("<S-Up>", A::Scroll, nv, 5),
    action("zt", A::Scroll, nv, 6),
    action("z<CR>", A::Scroll, nv, 7),
    action("zz", A::Scroll, nv, 8),
    action("z.", A::Scroll, nv, 9),
    action("zb", A::Scroll, nv, 10),
    action("z-", A::Scroll, nv, 11),
    action("zh", A::Scroll, nv, 12),
    action("z<Left>", A::Scroll, nv, 12),
    action("zl", A::Scroll, nv, 13),
    action("z<Right>", A::Scroll, nv, 13),
    action("zH", A::Scroll, nv, 14),
    action("zL", A::Scroll, nv, 15),
    action("zs", A::Scroll, nv, 16),
    action("ze", A::Scroll, nv, 17),
    action("zo", A::FoldCommand, nv, 0),
    action("zc", A::FoldCommand, nv, 1),
    action("za", A::FoldCommand, nv, 2),
    action("zO", A::FoldCommand, nv, 3),
    action("zC", A::FoldCommand, nv, 4),
    action("zA", A::FoldCommand, nv, 5),
    action("zR", A::FoldCommand, nv, 6),
    action("zM", A::FoldCommand, nv, 7),
    action("zv", A::FoldCommand, nv, 8),
    action("zj", A::FoldCommand, nv, 9),
    action("zk", A::FoldCommand, nv, 10),
    // [244] insert mode
    action("<C-c>", A::Interrupt, insert),
    action("<C-h>", A::InsertBackspace, insert),
    action("<C-w>", A::InsertDeleteWordBefore, insert),
    action("<C-u>", A::InsertDeleteLineBefore, insert),
    action("<C-t>", A::InsertIndent, insert),
    action("<C-d>", A::InsertOutdent, insert),
    action("<C-r>", A::InsertRegister, insert, 0, takes_char),
    action("<C-o>", A::InsertRunOneCommand, insert),
    action("<C-e>", A::InsertCopyFromBelow, insert),
    action("<C-y>", A::InsertCopyFromAbove, insert),
    // [254]
    action(":", A::CommandLine, nv),
    action("q", A::RecordMacro, nv, 0, takes_char),
    action("@", A::PlayMacro, nv, 0, takes_char),
    action("&", A::RepeatSubstitute, normal),
    action("g&", A::RepeatSubstituteAllLines, normal),
    action("gd", A::GotoDefinition, normal),
    action("g/", A::GSlash, normal),
    action("gf", A::GotoFile, nv),
    action("gt", A::NextTab, nv),
    action("gT", A::PreviousTab, nv),
    action("ga", A::CharacterInfo, nv),
    action("ZZ", A::WriteAndClose, normal),
    action("ZQ", A::CloseWithoutWriting, normal),
    action("<C-^>", A::AlternateFile, normal),
    // [268] window moves
    action("<C-w>h", A::WindowMove, nv, 0),
    action("<C-w>l", A::WindowMove, nv, 1),
    action("<C-w>j", A::WindowMove, nv, 2),
    action("<C-w>k", A::WindowMove, nv, 3),
    action("<C-w>w", A::WindowMove, nv, 4),
    action("<C-w><C-h>", A::WindowMove, nv, 0),
    action("<C-w><C-l>", A::WindowMove, nv, 1),
    action("<C-w><C-j>", A::WindowMove, nv, 2),
    action("<C-w><C-k>", A::WindowMove, nv, 3),
    action("<C-w><C-w>", A::WindowMove, nv, 4),
    // [278] recognised, not carried out
    action("Q", A::ExMode, nv, 0, false, true),
    action("K", A::KeywordLookup, nv, 0, false, true),
    action("U", A::UndoLine, normal, 0, false, true),
    action("zd", A::DeleteFold, nv, 0, false, true),
};
// A row's number is its index, and the bracketed numbers between the rows note where groups start.
// Inserting or removing a row in the middle shifts all later numbers, and with them the first
// column of the parser's golden file, so the bracketed notes and that file have to be brought up
// to date as well as the count.
static_assert(std::size(rows) == vim_key_table_rows);

// Indexed by the value of VimTableMode, so the order here must follow that enum.
constexpr std::uint8_t mode_bits[] = {normal, visual, operator_pending, insert};

// Decides whether a row goes into the trie of the given mode.
bool row_belongs(const VimKeyEntry& row, VimTableMode mode)
{
    // An operator from normal mode must also be found while another one waits, or the second d of
    // dd would have no row. Operators limited to visual mode, such as x, have neither bit and stay
    // out, which keeps them from being taken for a doubled operator.
    if (mode == VimTableMode::OperatorPending && row.command.kind == K::Operator)
        return (row.modes & (normal | operator_pending)) != 0;
    return (row.modes & mode_bits[std::size_t(mode)]) != 0;
}

} // namespace

// The root is node 0 and exists from the start, so step and insert can begin there even when the
// trie is empty.
VimKeyTrie::VimKeyTrie() : nodes_(1) {}

// Follows one key from a node and returns the index of the child, or nothing when no sequence goes
// on that way. The node is not range-checked: it must be 0 or an index returned by an earlier step
// on the same trie.
std::optional<std::uint16_t> VimKeyTrie::step(std::uint16_t node, const VimKey& key) const
{
    const auto& children = nodes_[node].children;
    // Children are kept sorted by VimKey's order, so a binary search is enough. Keys compare field
    // by field, which works because they are held in normal form.
    const auto it = std::lower_bound(children.begin(), children.end(), key,
                                     [](const auto& child, const VimKey& k) { return child.first < k; });
    // lower_bound gives the first child not less than the key, which may be a different, greater
    // key.
    if (it == children.end() || it->first != key)
        return std::nullopt;
    return it->second;
}

// Adds a sequence and marks its last node with the row number. Returns false for an empty
// sequence, a duplicate, a sequence that begins with one already stored, or one that is itself the
// beginning of another. With "gg" stored, "gJ" is accepted and shares the "g" node, while "g"
// alone is refused. A clash can be met only on nodes that already exist, so a sequence refused for
// that reason adds none.
bool VimKeyTrie::insert(const std::vector<VimKey>& keys, std::uint16_t row)
{
    if (keys.empty())
        return false;
    std::uint16_t at = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A shorter sequence already ends here, so a longer one could not be reached: the lookup
        // would be complete before its remaining keys were typed.
        if (nodes_[at].terminal)
            return false;
        if (const std::optional<std::uint16_t> child = step(at, keys[i])) {
            at = *child;
            continue;
        }
        // Node indices are 16 bits wide. The next index equals the current size, so a size of
        // 65535 still fits and 65536 does not.
        if (nodes_.size() > std::numeric_limits<std::uint16_t>::max())
            return false;
        const auto next = static_cast<std::uint16_t>(nodes_.size());
        // The node must be added before the reference to children is taken: growing nodes_ may
        // move the nodes and leave an earlier reference dangling.
        nodes_.emplace_back();
        auto& children = nodes_[at].children;
        // Inserting at the sorted place keeps the order that the binary search in step relies on;
        // appending at the end would make some keys impossible to find.
        const auto place = std::lower_bound(
            children.begin(), children.end(), keys[i],
            [](const auto& child, const VimKey& k) { return child.first < k; });
        children.insert(place, {keys[i], next});
        at = next;
    }
    Node& last = nodes_[at];
    // Terminal here means the same sequence is already stored; children mean that a longer
    // sequence starts with this one.
    if (last.terminal || !last.children.empty())
        return false;
    last.terminal = true;
    // Meaningful only together with terminal, because 0 is a valid row number too.
    last.row = row;
    return true;
}

// Equals the number of sequences that insert accepted, as each success marks a node that was not
// terminal before. Comparing it with the number of rows meant for a mode shows whether one was
// refused.
std::size_t VimKeyTrie::terminal_count() const
{
    return static_cast<std::size_t>(
        std::count_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.terminal; }));
}

// Builds the tries from the rows. Notation is parsed once per row and the keys are kept in keys_
// at the row's own index, so both arrays are addressed by the same number.
VimKeyTable::VimKeyTable()
{
    keys_.reserve(std::size(rows));
    for (const VimKeyEntry& row : rows)
        keys_.push_back(vim_key_notation_parse(row.notation));
    // Rows go in by ascending number, so if two rows clash in a mode the lower number keeps the
    // keys. A new row's keys must therefore be checked against the rows of all its modes.
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        // m indexes tries_ here and mode_bits inside row_belongs, so there must be one bit for
        // each trie.
        for (std::size_t m = 0; m < tries_.size(); ++m) {
            // A row with several mode bits is inserted into several tries under the same number,
            // so the same keys can lead to different rows in different modes: gn is an action in
            // normal mode and a text object in the visual and operator-pending ones.
            if (row_belongs(rows[r], VimTableMode(m)))
                tries_[m].insert(keys_[r], static_cast<std::uint16_t>(r));
        }
    }
}

// No range check: index must be below vim_key_table_rows, as the numbers stored in the tries are.
// The reference points into constant static data and stays valid for the life of the program.
const VimKeyEntry& VimKeyTable::row(std::size_t index) const
{
    return rows[index];
}

// The table is built on the first call and shared from then on. A local static is initialised once
// even when several threads arrive together, and it does not depend on the order in which globals
// of other files are set up.
const VimKeyTable& vim_key_table()
{
    static const VimKeyTable table;
    return table;
}

} // namespace quorv::vim
