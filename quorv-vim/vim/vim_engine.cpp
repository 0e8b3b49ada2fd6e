/*
 * Carries out Vim keys on a document: vim_process_key sends each key to the open command line, to
 * insert mode or to the parser, whose finished commands run as motions or actions. Cursor moves go
 * through set_cursor, which writes the document selection and remembers it in last_set, so that
 * the next key can tell a selection made elsewhere from the engine's own. A command that cannot be
 * carried out sets engine.failed, which ends a replay of queued keys. For each typed key, call
 * vim_begin_typed_key first, then vim_feed_key, then vim_run_queued_keys.
 */
#include "quorv-vim/vim/vim_engine.h"

#include "quorv-core/text/utf8.h"
#include "quorv-vim/vim/vim_motion.h"

#include <algorithm>

namespace quorv::vim {

namespace {

// Built on first use and shared by the whole process. It is reached through vim_global_state_lock,
// which holds shared_mutex while handing it out.
VimShared& shared_instance()
{
    static VimShared shared;
    return shared;
}

std::mutex& shared_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Writes the engine's idea of the cursor and visual area into the document selection.
void sync_selection(VimEngine& engine, VimContext& context, std::size_t cursor)
{
    VimDocument& doc = context.doc;
    VimSelection selection{cursor, cursor};
    // The engine's anchor and head both name a character inside the area, while the document
    // selection ends one past the last one. Anchor 2 and head 4 on one line are written as 2 to 5;
    // anchor 4 and head 2 as 5 to 2, so the direction survives.
    if (engine.visual) {
        const std::size_t anchor = engine.visual_anchor;
        const std::size_t head = engine.visual_head;
        const std::size_t low = std::min(anchor, head);
        const std::size_t high = std::max(anchor, head);
        std::size_t from = low;
        std::size_t to = high;
        // Whole lines, including the line break of the last one where another line follows. The
        // stored anchor and head keep their columns, so changing to another kind of area loses
        // nothing.
        if (*engine.visual == VisualKind::Line) {
            from = doc.line_to_char(vim_line_of(doc, low));
            const std::size_t last_line = vim_line_of(doc, high);
            to = last_line + 1 < doc.len_lines() ? doc.line_to_char(last_line + 1) : doc.len_chars();
        } else {
            // Char and Block areas are written alike. When the far end sits on a line break, the
            // break is included by going to the start of the next line; at the end of the last
            // line there is nothing more to include.
            const std::size_t line = vim_line_of(doc, high);
            const std::size_t end = doc.line_to_char(line) + doc.line_len_chars(line);
            if (high < end)
                to = high + 1;
            else if (line < vim_last_line(doc))
                to = doc.line_to_char(line + 1);
        }
        selection = head < anchor ? VimSelection{to, from} : VimSelection{from, to};
    }
    doc.set_selection(selection);
    // Must match what was just written, or adopt_outside_selection would take the engine's own
    // selection for a foreign one at the next key.
    engine.last_set = selection;
}

// Moves the cursor under the limits of the current mode, so mode and visual have to be set before
// the call. The rule decides what happens to the desired column: Set takes the new column, LineEnd
// makes it stick to line ends, and Keep leaves it alone.
void set_cursor(VimEngine& engine, VimContext& context, std::size_t at, VimColumnRule rule)
{
    VimDocument& doc = context.doc;
    if (engine.visual) {
        // In a visual area the head may rest on the line break itself, one past the last
        // character, but never leaves the line of `at`.
        const std::size_t line = vim_line_of(doc, at);
        at = std::clamp(at, doc.line_to_char(line),
                        doc.line_to_char(line) + doc.line_len_chars(line));
        engine.visual_head = at;
    } else if (engine.mode != VimMode::Insert) {
        at = vim_clamp_normal_cursor(doc, at);
    }
    if (rule == VimColumnRule::Set)
        engine.desired = {false, vim_cursor_display_column(doc, at)};
    else if (rule == VimColumnRule::LineEnd)
        engine.desired = {true, 0};
    sync_selection(engine, context, at);
}

// The visual area is dropped before the cursor is set, so that set_cursor applies the normal-mode
// limit and writes an empty selection. The callers set the mode to Normal beforehand.
void leave_visual(VimEngine& engine, VimContext& context)
{
    const std::size_t head = engine.visual_head;
    engine.visual.reset();
    set_cursor(engine, context, head, VimColumnRule::Keep);
}

// A selection someone else made (the pointer, another command) becomes the engine's own.
void adopt_outside_selection(VimEngine& engine, VimContext& context)
{
    const VimSelection now = context.doc.selection();
    // Compared before the test for an empty selection, because an area at the very end of the text
    // is written as an empty selection too and must not end visual mode.
    if (engine.last_set && *engine.last_set == now)
        return;
    if (now.anchor == now.head) {
        engine.visual.reset();
        if (engine.mode == VimMode::Visual)
            engine.mode = VimMode::Normal;
        set_cursor(engine, context, now.head, VimColumnRule::Set);
        return;
    }
    // Insert mode keeps going with the foreign selection left as it is; it is only recorded, so
    // that it is not examined again at each key.
    if (engine.mode == VimMode::Insert) {
        engine.last_set = now;
        return;
    }
    engine.visual = VisualKind::Char;
    engine.mode = VimMode::Visual;
    // The reverse of sync_selection: the later end moves back by one to name a character inside
    // the area. A selection 2 to 5 gives anchor 2 and head 4, and 5 to 2 gives anchor 4 and head
    // 2.
    engine.visual_anchor = now.anchor < now.head ? now.anchor : now.anchor - 1;
    engine.visual_head = now.anchor < now.head ? now.head - 1 : now.head;
    set_cursor(engine, context, engine.visual_head, VimColumnRule::Set);
}

// Returns true when the edit must not go on; the message and the failure are then already
// recorded, so callers just return.
bool refuse_read_only(VimEngine& engine, VimContext& context)
{
    if (!context.doc.read_only_reason())
        return false;
    context.out.message(VimMessageKind::ReadOnly);
    engine.failed = true;
    return true;
}

void insert_text(VimEngine& engine, VimContext& context, std::u32string text)
{
    if (refuse_read_only(engine, context))
        return;
    const std::size_t at = vim_cursor(engine, context);
    // Worked out before the text is moved into the edit, since its size cannot be relied on
    // afterwards.
    const std::size_t after = at + text.size();
    if (!context.doc.apply_edits({VimEdit{at, {}, std::move(text)}}, {after, after})) {
        context.out.message(VimMessageKind::TooLarge);
        engine.failed = true;
        return;
    }
    // The edit moved the selection without set_cursor, so last_set is renewed here; otherwise the
    // next key would treat it as a selection from outside.
    engine.last_set = context.doc.selection();
}

void delete_before_cursor(VimEngine& engine, VimContext& context)
{
    const std::size_t at = vim_cursor(engine, context);
    // At the start of the text there is nothing to delete, and this is no failure. It is tested
    // first, so a read-only document gives no message there.
    if (at == 0 || refuse_read_only(engine, context))
        return;
    // The edit carries the removed character because the document compares it with its text before
    // accepting. A line feed counts like any other character, so deleting it joins two lines.
    std::u32string removed(1, context.doc.char_at(at - 1));
    if (context.doc.apply_edits({VimEdit{at - 1, std::move(removed), {}}}, {at - 1, at - 1}))
        engine.last_set = context.doc.selection();
}

// Visual is cleared and the mode set before set_cursor, which then applies neither the visual nor
// the normal limit. That lets the cursor stand behind the last character of a line, as appending
// needs.
void enter_insert(VimEngine& engine, VimContext& context, std::size_t at)
{
    if (engine.visual)
        engine.visual.reset();
    engine.mode = VimMode::Insert;
    set_cursor(engine, context, at, VimColumnRule::Set);
}

// Steps one character left, as Vim does, but not across the start of the line. The mode changes
// first so that set_cursor applies the normal-mode limit.
void leave_insert(VimEngine& engine, VimContext& context)
{
    engine.mode = VimMode::Normal;
    const std::size_t at = vim_cursor(engine, context);
    const std::size_t line_start = context.doc.line_to_char(vim_line_of(context.doc, at));
    set_cursor(engine, context, at > line_start ? at - 1 : at, VimColumnRule::Set);
}

// Returns false for keys insert mode has no use for, which leaves them to the caller.
bool insert_mode_key(VimEngine& engine, VimContext& context, const VimKey& key)
{
    const bool ctrl = (key.modifiers & vim_modifier::ctrl) != 0;
    if (key.is_named(VimNamedKey::EscKey) || (ctrl && key.kind == VimKeyKind::Character &&
                                               (key.character == U'c' || key.character == U'['))) {
        leave_insert(engine, context);
        return true;
    }
    if (key.kind == VimKeyKind::Named) {
        switch (key.named) {
        case VimNamedKey::EnterKey: insert_text(engine, context, U"\n"); return true;
        case VimNamedKey::TabKey: insert_text(engine, context, U"\t"); return true;
        case VimNamedKey::BackspaceKey: delete_before_cursor(engine, context); return true;
        default: return false;
        }
    }
    // Shift is not in the mask, so a shifted character is still inserted.
    if ((key.modifiers & (vim_modifier::ctrl | vim_modifier::alt | vim_modifier::super)) != 0)
        return false;
    insert_text(engine, context, std::u32string(1, key.character));
    return true;
}

void run_ex_line(VimEngine& engine, VimShared& shared, VimContext& context, std::string line)
{
    // Stored before the line is examined, so a line that fails is remembered as well.
    shared.last_ex_line = line;
    // A bare line number moves there; the ex commands proper come with their own code.
    std::string_view text = line;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && std::all_of(text.begin(), text.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
        // Capping at SIZE_MAX / 20 after each digit keeps the next number * 10 + 9 within range,
        // however many digits were typed.
        std::size_t number = 0;
        for (char c : text)
            number = std::min<std::size_t>(number * 10 + static_cast<std::size_t>(c - '0'),
                                           SIZE_MAX / 20);
        const std::size_t target = std::min(number == 0 ? 0 : number - 1,
                                            vim_last_line(context.doc));
        set_cursor(engine, context, vim_line_first_nonblank(context.doc, target),
                   VimColumnRule::Set);
        return;
    }
    context.out.message(VimMessageKind::Unsupported);
    engine.failed = true;
}

void open_command_line(VimEngine& engine, VimCommandLineKind kind)
{
    engine.command_line.clear();
    engine.command_line_kind = kind;
    engine.literal_next = false;
}

// Asking for the current kind ends visual mode, asking for another kind keeps the area and changes
// only its kind, and otherwise a new area starts at the cursor.
void toggle_visual(VimEngine& engine, VimContext& context, VisualKind kind)
{
    if (engine.visual == kind) {
        engine.mode = VimMode::Normal;
        leave_visual(engine, context);
        return;
    }
    if (!engine.visual) {
        // Both ends are set before `visual`, because vim_cursor answers with visual_head as soon
        // as `visual` is set.
        const std::size_t at = vim_cursor(engine, context);
        engine.visual_anchor = at;
        engine.visual_head = at;
    }
    engine.visual = kind;
    engine.mode = VimMode::Visual;
    // Keep, because starting or changing an area does not move the cursor and should not disturb
    // the column that vertical motions aim for.
    set_cursor(engine, context, engine.visual_head, VimColumnRule::Keep);
}

void execute_action(VimEngine& engine, VimShared& shared, VimContext& context,
                    const VimCommand& command)
{
    (void)shared;
    VimDocument& doc = context.doc;
    // In a visual area this is its head, so the insert commands below start from there.
    const std::size_t cursor = vim_cursor(engine, context);
    const std::size_t line = vim_line_of(doc, cursor);
    const std::size_t line_start = doc.line_to_char(line);
    const std::size_t line_end = line_start + doc.line_len_chars(line);
    switch (command.action) {
    case VimAction::Escape:
        if (engine.visual) {
            engine.mode = VimMode::Normal;
            leave_visual(engine, context);
        }
        return;
    case VimAction::VisualChar: toggle_visual(engine, context, VisualKind::Char); return;
    case VimAction::VisualLine: toggle_visual(engine, context, VisualKind::Line); return;
    case VimAction::VisualBlock: toggle_visual(engine, context, VisualKind::Block); return;
    case VimAction::VisualOtherEnd:
        if (engine.visual) {
            // Only the roles change; the covered text stays the same while later motions move the
            // other end.
            std::swap(engine.visual_anchor, engine.visual_head);
            set_cursor(engine, context, engine.visual_head, VimColumnRule::Set);
        }
        return;
    case VimAction::InsertBefore: enter_insert(engine, context, cursor); return;
    case VimAction::Append:
        // Append goes behind the cursor's character, except at the line end, where another step
        // would land on the next line. On an empty line it therefore acts like InsertBefore.
        enter_insert(engine, context, cursor < line_end ? cursor + 1 : cursor);
        return;
    case VimAction::AppendAtLineEnd: enter_insert(engine, context, line_end); return;
    case VimAction::InsertAtFirstNonBlank:
        enter_insert(engine, context, vim_line_first_nonblank(doc, line));
        return;
    case VimAction::InsertAtColumnZero: enter_insert(engine, context, line_start); return;
    case VimAction::CommandLine: open_command_line(engine, VimCommandLineKind::Ex); return;
    default:
        // Puts, operators, macros and the rest arrive with the registers they need.
        context.out.message(VimMessageKind::Unsupported);
        engine.failed = true;
        return;
    }
}

// Turns the parsed motion into an input for vim_motion_target and moves the cursor to the answer.
// Without a target the cursor stays where it is and the command fails.
void execute_motion(VimEngine& engine, VimContext& context, const VimCommand& command,
                    bool has_count)
{
    VimMotionInput input;
    input.motion = command.motion;
    input.count = command.count;
    input.has_count = has_count;
    if (command.motion == VimMotion::RepeatFind || command.motion == VimMotion::RepeatFindReverse) {
        if (!engine.last_find) {
            engine.failed = true;
            return;
        }
        VimMotion motion = engine.last_find->motion;
        // Only the direction for this one search is reversed. last_find keeps the original, so a
        // later ";" still goes the way the first search went.
        if (command.motion == VimMotion::RepeatFindReverse) {
            switch (motion) {
            case VimMotion::FindForward: motion = VimMotion::FindBackward; break;
            case VimMotion::FindBackward: motion = VimMotion::FindForward; break;
            case VimMotion::TillForward: motion = VimMotion::TillBackward; break;
            default: motion = VimMotion::TillForward; break;
            }
        }
        input.motion = motion;
        input.character = engine.last_find->character;
    } else if (command.character) {
        // The search is remembered before it runs, so one that finds nothing can still be
        // repeated.
        input.character = *command.character;
        if (command.motion == VimMotion::FindForward || command.motion == VimMotion::FindBackward ||
            command.motion == VimMotion::TillForward || command.motion == VimMotion::TillBackward)
            engine.last_find = VimFind{command.motion, *command.character};
    }
    input.desired_column = engine.desired.column;
    input.desired_line_end = engine.desired.line_end;
    input.view_top = context.view_top;
    // Keeps the bottom line of the view from lying above the top one.
    input.view_bottom = std::max(context.view_bottom, context.view_top);
    const std::size_t cursor = vim_cursor(engine, context);
    std::optional<VimMotionTarget> target = vim_motion_target(context.doc, cursor, input);
    // ";" and "," step over a match right next to the cursor for "t" and "T", as Vim does.
    if (target && target->position == cursor &&
        (command.motion == VimMotion::RepeatFind || command.motion == VimMotion::RepeatFindReverse) &&
        (input.motion == VimMotion::TillForward || input.motion == VimMotion::TillBackward)) {
        // The first answer left the cursor where it was, so the search is done again for one match
        // more: a count of 1 becomes 2.
        input.count += 1;
        target = vim_motion_target(context.doc, cursor, input);
    }
    if (!target) {
        engine.failed = true;
        return;
    }
    set_cursor(engine, context, target->position, target->rule);
}

void execute_command(VimEngine& engine, VimShared& shared, VimContext& context,
                     const VimCommand& command, bool has_count)
{
    switch (command.kind) {
    case VimCommandKind::Motion: execute_motion(engine, context, command, has_count); return;
    case VimCommandKind::Action: execute_action(engine, shared, context, command); return;
    default:
        context.out.message(VimMessageKind::Unsupported);
        engine.failed = true;
        return;
    }
}

// Edits the open command line and always returns true, so no key gets past it to the window or the
// parser.
bool command_line_key(VimEngine& engine, VimShared& shared, VimContext& context, const VimKey& key)
{
    std::string& line = engine.command_line;
    const bool ctrl_only = key.modifiers == vim_modifier::ctrl;
    if (key.kind == VimKeyKind::Named) {
        switch (key.named) {
        case VimNamedKey::EscKey: vim_close_command_line(engine, context, true); break;
        case VimNamedKey::EnterKey:
            // After Ctrl-V or Ctrl-Q, Enter puts a carriage return into the line instead of
            // running it.
            if (engine.literal_next) {
                line.push_back('\r');
                engine.literal_next = false;
                break;
            }
            {
                // The text and the kind are taken out first, because closing clears both. The line
                // closes before it runs, so the command already finds the engine without an open
                // command line.
                std::string text = std::move(line);
                const VimCommandLineKind kind = engine.command_line_kind;
                vim_close_command_line(engine, context, false);
                if (kind == VimCommandLineKind::Ex)
                    run_ex_line(engine, shared, context, std::move(text));
                else {
                    context.out.message(VimMessageKind::Unsupported);
                    engine.failed = true;
                }
            }
            break;
        case VimNamedKey::TabKey:
            if (engine.literal_next)
                line.push_back('\t');
            engine.literal_next = false;
            break;
        case VimNamedKey::BackspaceKey:
            // Backspace on an empty line closes it, as in Vim.
            if (line.empty()) {
                vim_close_command_line(engine, context, true);
                break;
            }
            // The line is UTF-8: continuation bytes have the form 10xxxxxx and go first, then the
            // lead byte. Deleting U+00E9, stored as C3 A9, removes both bytes.
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
                line.pop_back();
            if (!line.empty())
                line.pop_back();
            break;
        default: break;
        }
        return true;
    }
    // Chords never add text: Ctrl-C closes the line, Ctrl-H acts as Backspace, Ctrl-V and Ctrl-Q
    // take the next key literally, and others are swallowed.
    if ((key.modifiers & (vim_modifier::ctrl | vim_modifier::alt | vim_modifier::super)) != 0) {
        if (ctrl_only && key.character == U'c')
            vim_close_command_line(engine, context, true);
        else if (ctrl_only && key.character == U'h')
            return command_line_key(engine, shared, context, vim_named_key(VimNamedKey::BackspaceKey));
        else if (ctrl_only && (key.character == U'q' || key.character == U'v'))
            engine.literal_next = true;
        return true;
    }
    engine.literal_next = false;
    core::utf8_push(line, key.character);
    return true;
}

// Tells whether a key the parser does not know may be passed on to the window. Plain characters
// and the four named editing keys below are kept back; chords and the other named keys are let go.
bool window_may_use(const VimKey& key)
{
    if ((key.modifiers & (vim_modifier::ctrl | vim_modifier::alt | vim_modifier::super)) != 0)
        return true;
    if (key.kind != VimKeyKind::Named)
        return false;
    return key.named != VimNamedKey::EnterKey && key.named != VimNamedKey::TabKey &&
           key.named != VimNamedKey::BackspaceKey && key.named != VimNamedKey::DeleteKey;
}

} // namespace

std::unique_lock<std::mutex> vim_global_state_lock(VimShared*& shared)
{
    // A std::mutex is not poisoned by a holder that failed, so the lock is always usable.
    std::unique_lock<std::mutex> lock(shared_mutex());
    // The pointer is for use only while the returned lock is held; the state has no other
    // protection.
    shared = &shared_instance();
    return lock;
}

// In a visual area the document's head can lie one past the cursor's character, so the engine's
// own head is the answer. Otherwise the document's head is cut to the text length.
std::size_t vim_cursor(const VimEngine& engine, const VimContext& context)
{
    if (engine.visual)
        return engine.visual_head;
    return std::min(context.doc.selection().head, context.doc.len_chars());
}

// Clearing `aborted` lets queued keys run again after an interrupted replay; until then
// vim_step_budget refuses every step.
void vim_begin_typed_key(VimEngine& engine, VimShared& shared)
{
    engine.failed = false;
    engine.aborted = false;
    shared.failed = false;
}

void vim_close_command_line(VimEngine& engine, VimContext& context, bool restore)
{
    (void)context;
    (void)restore; // the search line's saved cursor arrives with search
    engine.command_line.clear();
    engine.command_line_kind = VimCommandLineKind::None;
    engine.literal_next = false;
}

bool vim_feed_key(VimEngine& engine, VimShared& shared, VimContext& context, const VimKey& key)
{
    // The mapping check goes here once mappings exist; until then every key is processed as is.
    return vim_process_key(engine, shared, context, key);
}

bool vim_process_key(VimEngine& engine, VimShared& shared, VimContext& context, const VimKey& key)
{
    // An open command line takes the key before the selection is looked at, so an outside
    // selection is adopted only at the first key after the line closes.
    if (engine.command_line_kind != VimCommandLineKind::None)
        return command_line_key(engine, shared, context, key);
    adopt_outside_selection(engine, context);
    if (engine.mode == VimMode::Insert)
        return insert_mode_key(engine, context, key);
    // The parser is given the mode according to the visual area, and keeps the keys of an
    // unfinished command in engine.parser between calls.
    const VimMode row = engine.visual ? VimMode::Visual : VimMode::Normal;
    const VimParseResult result = vim_parser_feed(engine.parser, row, key);
    switch (result.status) {
    case VimParseStatus::CommandReady:
    case VimParseStatus::CommandWithCount:
        execute_command(engine, shared, context, result.command,
                        result.status == VimParseStatus::CommandWithCount);
        return true;
    case VimParseStatus::Pending:
    case VimParseStatus::Cancelled: return true;
    case VimParseStatus::Unsupported:
        context.out.message(VimMessageKind::Unsupported);
        engine.failed = true;
        return true;
    case VimParseStatus::Invalid: engine.failed = true; return true;
    // The only parser result that can return false, and only for a key the window may use.
    case VimParseStatus::NotVimKey: engine.failed = true; return !window_may_use(key);
    }
    return true;
}

// Only Mapped entries go through vim_feed_key, the place for mappings; other kinds go straight to
// vim_process_key. An open command line takes either kind directly.
bool vim_feed_queued_key(VimEngine& engine, VimShared& shared, VimContext& context,
                         const VimQueued& entry)
{
    if (engine.command_line_kind != VimCommandLineKind::None)
        return command_line_key(engine, shared, context, entry.key);
    const bool used = entry.kind == VimQueuedKind::Mapped
                          ? vim_feed_key(engine, shared, context, entry.key)
                          : vim_process_key(engine, shared, context, entry.key);
    return used;
}

// Allows one more step of a replay, or stops it for good. The count and the clock start at the
// first step and run on until vim_run_queued_keys resets them.
bool vim_step_budget(VimEngine& engine, VimContext& context)
{
    if (engine.aborted)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!engine.budget.started) {
        engine.budget.started = now;
        engine.budget.left = vim_budget_keys;
    }
    // The step that finds 1 left is refused, so a budget of 3 would allow two steps and stop at
    // the third. The elapsed time is compared only when the remaining count is a multiple of 64.
    bool stop = engine.budget.left <= 1;
    if (!stop && engine.budget.left % 64 == 0)
        stop = now - *engine.budget.started > vim_budget_time;
    if (engine.budget.left > 0)
        --engine.budget.left;
    if (!stop)
        return true;
    // Drops the queued keys and any half-read command, so nothing of the interrupted replay acts
    // on the next typed key.
    engine.aborted = true;
    engine.failed = true;
    engine.queue.clear();
    vim_parser_reset(engine.parser);
    context.out.message(VimMessageKind::Interrupted);
    return false;
}

void vim_replay_keys(VimEngine& engine, VimShared& shared, VimContext& context, std::size_t keep)
{
    for (;;) {
        if (!vim_step_budget(engine, context))
            break;
        if (engine.queue.empty())
            break;
        // Copied, since the entry leaves the queue before it is used and running it may change the
        // queue.
        const VimQueued entry = engine.queue.front();
        engine.queue.pop_front();
        if (entry.kind == VimQueuedKind::Stop)
            break;
        // Cleared for every key, so that the check after it sees a failure of this key alone.
        engine.failed = false;
        shared.failed = false;
        vim_feed_queued_key(engine, shared, context, entry);
        if (engine.failed || shared.failed) {
            // A failure noted only in the shared state is copied to the engine, where callers look
            // for it. vim_run_queued_keys passes 0 for `keep`, so there a failing key discards all
            // the rest.
            engine.failed = true;
            engine.queue.resize(std::min(keep, engine.queue.size()));
            vim_parser_reset(engine.parser);
            break;
        }
    }
    // An interrupted replay may have stopped in the middle of typing text; the user gets normal
    // mode back rather than an insert mode they never entered.
    if (engine.aborted && engine.mode == VimMode::Insert)
        leave_insert(engine, context);
}

void vim_run_queued_keys(VimEngine& engine, VimShared& shared, VimContext& context)
{
    if (!engine.queue.empty()) {
        // The group makes all edits of the replay a single undo step.
        context.doc.group_begin();
        vim_replay_keys(engine, shared, context, 0);
        context.doc.group_end();
    }
    // Also done when the queue was empty, so the next replay starts with a full budget.
    engine.budget.started.reset();
}

} // namespace quorv::vim
