/*
 * Decides whether a command may run by passing its id and a snapshot of window facts through an
 * ordered chain of rules. command_available first requires a handler, then has availability_facts
 * collect what the rules need from the window and hands the result to command_available_with.
 * There the first rule to give a yes or no wins, and by_feature answers for whatever is left. The
 * rules work from the facts and the id alone, so they can run without a window. A yes from an
 * early rule also skips the feature switches, which makes the order part of the behaviour.
 */
#include "quorv-app/commands/command_available.h"

#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-backend/target.h"
#include "quorv-editor/document/preview_kind.h"

#include <cstdint>
#include <cstdlib>

namespace quorv::app {

namespace {

using Id = CommandId;

constexpr std::uint16_t number(Id id)
{
    return static_cast<std::uint16_t>(id);
}

// Both ends belong to the range, and the test relies on the numeric order of CommandId. An
// enumerator inserted between the ends of a range used below joins that rule without any change
// here.
constexpr bool in_range(Id id, Id first, Id last)
{
    return number(id) >= number(first) && number(id) <= number(last);
}

/// A decision of one rule: yes or no ends the decision, none goes on to the next rule.
using Decision = std::optional<bool>;

/// The git log view has the keyboard: its list in the tool panel, or the editor area when the
/// view fills it.
bool git_log_has_focus(const AvailabilityFacts& f)
{
    if (!f.git_log_view_active)
        return false;
    // The focus area to expect depends on where the log is shown: with the log in the editor area,
    // Editor focus counts as log focus, which is why the active flag has to be checked first.
    return f.focus == (f.git_log_in_panel ? FocusArea::GitLogList : FocusArea::Editor);
}

/// Rules that single out one command or a small run of them.
Decision by_id(const AvailabilityFacts& f, Id id)
{
    const bool log_list = f.focus == FocusArea::GitLogList;
    // Two kinds of answer appear in this switch. A plain condition settles the command both ways
    // and no later rule sees it. The form with `Decision(false)` and nullopt can only refuse: when
    // it does not, the command still has to pass the rules further down, such as its feature
    // switch.
    switch (id) {
    case Id::Save:
    case Id::SaveWithoutFormatting:
    case Id::SaveAs:
        return f.active_is_terminal_tab ? Decision(false) : std::nullopt;
    case Id::CopyAsPrompt:
        return f.focus == FocusArea::FileTree && f.workspace_open && f.tree_has_selection;
    case Id::ToggleAlwaysOnTop:
        return f.native_window_not_wayland;
    case Id::ShowPreviewSource:
    case Id::ShowPreviewSplit:
    case Id::ShowPreviewOnly:
        return f.active_tab && f.active_preview_available;
    case Id::LspNextProblem:
    case Id::LspPreviousProblem:
        // The whole `||` chain is the condition of the `?:`, so one of the three views is enough
        // to refuse.
        return f.combined_view_active || f.active_has_diff_view || log_list ? Decision(false)
                                                                            : std::nullopt;
    case Id::LspHover:
    case Id::LspComplete:
        return log_list ? Decision(false) : std::nullopt;
    case Id::LspCodeActions:
        return log_list || !f.lsp_code_actions_offered ? Decision(false) : std::nullopt;
    case Id::LspRename:
        if (log_list)
            return false;
        // Covers the log view filling the editor area, where the focus reads Editor and the list
        // test above does not catch it.
        return f.focus == FocusArea::Editor && !f.git_log_in_panel && f.git_log_view_active
                   ? Decision(false)
                   : std::nullopt;
    case Id::DiffCopyToLeft:
    case Id::DiffCopyToRight:
        return f.active_has_diff_view && !f.active_diff_read_only ? std::nullopt : Decision(false);
    case Id::GitRewordCommit:
        // Log focus is necessary but not sufficient: the command goes on down the chain, where the
        // git switch can still refuse it.
        return git_log_has_focus(f) ? std::nullopt : Decision(false);
    case Id::ToggleOtherTerminalPanel:
        return f.terminal.second_side_has_tab ? std::nullopt : Decision(false);
    case Id::RunConfiguration:
        return f.workspace_open ? std::nullopt : Decision(false);
    case Id::RunCurrentFile:
        return f.active_file_runnable ? std::nullopt : Decision(false);
    case Id::MoveTerminalToOtherDock:
    case Id::MoveTerminalToEditor:
        // Without an active group the optional is empty and counts as not in the editor, so the
        // decision moves on to whether the session is valid.
        if (f.terminal.active_group_in_editor.value_or(false))
            return false;
        return f.terminal.active_session_valid ? std::nullopt : Decision(false);
    case Id::MoveTerminalToPanel:
        return f.terminal.active_group_in_editor.value_or(false) && f.active_is_terminal_tab
                   ? std::nullopt
                   : Decision(false);
    case Id::ToggleTerminalPosition:
        return f.terminal.second_side_has_tab || f.terminal.move_pending || f.terminal.tab_dragged
                   ? Decision(false)
                   : std::nullopt;
    default:
        return std::nullopt;
    }
}

/// In the git log list only Copy and Find of the Edit and Find commands apply.
Decision in_git_log_list(const AvailabilityFacts& f, Id id)
{
    if (f.focus != FocusArea::GitLogList)
        return std::nullopt;
    const CommandGroup group = command_group(id);
    if (group != CommandGroup::Edit && group != CommandGroup::Find)
        return std::nullopt;
    // Copy and Find are let through rather than approved, so a later rule may still refuse them.
    return id == Id::Copy || id == Id::Find ? std::nullopt : Decision(false);
}

/// Commands that depend on what the editor area shows.
Decision by_view(const AvailabilityFacts& f, Id id)
{
    switch (id) {
    case Id::InsertLineBelow:
    case Id::InsertLineAbove:
        // Final in both directions: with no active tab the live preview flag keeps its false
        // default and the answer is yes.
        return !f.live_preview_editable;
    case Id::LatexFocusMode:
        return f.latex_preview_shown;
    case Id::MarkdownFocusMode:
    case Id::MarkdownTypewriterMode:
        // A pass here leads to markdown_commands, which tests markdown_preview_active.
        // availability_facts derives that flag from these same two, so facts built by hand have to
        // keep the three consistent.
        return f.live_preview_editable || f.markdown_preview_shown ? std::nullopt : Decision(false);
    case Id::GitGoToChildCommit:
    case Id::GitGoToParentCommit:
        // The git switch is tested here because a plain yes or no ends the chain before by_feature
        // could apply it. The same holds for the other conditions below that name a feature.
        return f.git_log_view_active && f.focus == FocusArea::GitLogList && f.features.git;
    case Id::GitInit:
        return f.workspace_open && !f.repository_open && f.features.git;
    case Id::StopConfiguration:
        return f.run_configuration_running && f.features.terminal;
    default:
        return std::nullopt;
    }
}

/// The Markdown editing commands need the document shown as rendered Markdown.
Decision markdown_commands(const AvailabilityFacts& f, Id id)
{
    const bool markdown = in_range(id, Id::MarkdownBold, Id::MarkdownFocusMode) ||
                          id == Id::MarkdownTypewriterMode || id == Id::MarkdownPastePlain ||
                          in_range(id, Id::MarkdownNavigate, Id::MarkdownStatistics);
    // Refuses or passes, never approves. A Markdown document shown in a mode other than live or
    // preview leaves the flag false, so these commands are refused there too.
    if (markdown && !f.markdown_preview_active)
        return false;
    return std::nullopt;
}

/// Panes, terminal and remote commands that each decide by their own condition.
Decision by_condition(const AvailabilityFacts& f, Id id)
{
    switch (id) {
    case Id::SplitRight:
    case Id::SplitDown:
        return f.active_tab;
    case Id::MoveToSplitRight:
    case Id::MoveToSplitDown:
        // The pane must keep a tab after the move: with current_pane_tabs at 1 the answer is no,
        // with 2 it is yes.
        return f.active_tab && f.current_pane_tabs >= 2;
    case Id::MoveToNewWindow:
        // A path alone is enough. Without one, the tab must be an ordinary document showing text,
        // so an untitled text file qualifies while a terminal tab without a path does not.
        return f.active_tab && (f.active_has_path || (!f.active_is_terminal_tab &&
                                                      !f.active_is_special && f.active_shows_text));
    case Id::Unsplit:
    case Id::NextPane:
    case Id::PreviousPane:
    case Id::ToggleExpandedPane:
        return f.panes_split;
    case Id::RemoteDisconnect:
        return f.workspace_open && f.workspace_remote && f.features.remote;
    case Id::EnableTerminal:
        // The one rule that runs against its switch: the command is offered while the terminal
        // feature is off and refused once it is on.
        return !f.features.terminal;
    case Id::EditRunConfigurations:
        return f.workspace_open && f.features.terminal;
    case Id::SendHttpRequest:
        return f.active_tab && !f.active_is_special && f.active_language_id == "http";
    case Id::CancelHttpRequest:
        return f.http_request_running;
    case Id::NextTerminalPane:
    case Id::PreviousTerminalPane:
        return f.terminal.active_session_split && f.features.terminal;
    case Id::InstallShellCommand:
    case Id::UninstallShellCommand:
        return f.shell_command_location_known;
    default:
        return std::nullopt;
    }
}

/// What is left is decided by the feature the command belongs to.
bool by_feature(const AvailabilityFacts& f, Id id)
{
    // The rename works on the document's own occurrences when no language server answers,
    // so it stays available with the language-server features off.
    if (in_range(id, Id::LspStart, Id::LspCodeActions))
        return f.features.lsp;
    if (in_range(id, Id::NextDifference, Id::ToggleDiffLayout))
        return true;
    if (in_range(id, Id::GitShowChanges, Id::GitRevertChange))
        return f.features.git;
    if (in_range(id, Id::ToggleTerminal, Id::SendToTerminal))
        return f.features.terminal;
    if (id == Id::RemoteConnect || id == Id::RemoteDisconnect)
        return f.features.remote;
    // Commands outside the ranges above have no switch of their own, so a new command that no rule
    // mentions is available by default.
    return true;
}

} // namespace

FeatureSwitches feature_switches(const config::Config& config)
{
    FeatureSwitches switches;
    // An unset option differs from an explicit false: git stays on unless the configuration turns
    // it off, while the other three stay off until it turns them on.
    switches.git = config.git_enabled.value_or(true);
    switches.terminal = config.terminal_enabled.value_or(false);
    switches.lsp = config.lsp_enabled.value_or(false);
    switches.remote = config.remote_enabled.value_or(false);
    return switches;
}

AvailabilityFacts availability_facts(const WindowState& window)
{
    AvailabilityFacts f;
    f.focus = window.focus;
    // The configuration pointer is dereferenced unchecked, so the window must already have one.
    f.features = feature_switches(*window.config);
    // Without an active tab this block is skipped and the facts about the document keep their
    // defaults, which read as absent.
    if (const std::optional<std::size_t> index = active_tab_index(window)) {
        const editor::Document* doc = &window.docs.docs[*index];
        f.active_tab = true;
        f.active_has_path = doc->path.has_value();
        f.active_is_terminal_tab = doc->terminal_tab;
        f.active_is_special = doc->special_title.has_value();
        f.active_preview_available = editor::doc_preview_available(*doc);
        // A document that has a text view still does not count as showing text while its hex view
        // exists.
        f.active_shows_text = editor::doc_has_text_view(*doc) && doc->hex_view == nullptr;
        f.active_has_diff_view = doc->diff_view != nullptr;
        f.active_language_id = doc->language.id;
        const std::optional<editor::PreviewKind> kind = editor::doc_preview_kind(*doc);
        const editor::ViewMode mode = editor::doc_preview_mode(*doc);
        // An empty optional compares unequal to any value, so a document with no preview kind
        // gives false here and in the LaTeX test without a separate check.
        const bool markdown = kind == editor::PreviewKind::Markdown;
        f.live_preview_editable = markdown && mode == editor::ViewMode::Live;
        f.markdown_preview_shown = markdown && mode == editor::ViewMode::Preview;
        f.markdown_preview_active = f.live_preview_editable || f.markdown_preview_shown;
        f.latex_preview_shown =
            kind == editor::PreviewKind::Latex && mode == editor::ViewMode::Preview;
    }
    f.native_window_not_wayland = window.always_on_top_supported;
    f.current_pane_tabs = window.docs.docs.size();
    f.panes_split = !window.docs.pane_tabs.empty();
    // The root is read only once a workspace is known to exist; otherwise both workspace facts
    // stay false.
    if (window.docs.workspace) {
        f.workspace_open = true;
        f.workspace_remote = backend::path_is_remote(window.docs.workspace->root);
    }
    const char* home = std::getenv("HOME");
    // An unset HOME and an empty one both count as unknown. The null test has to come first, since
    // the second operand dereferences the pointer.
    f.shell_command_location_known = home != nullptr && *home != '\0';
    return f;
}

bool command_available_with(const AvailabilityFacts& facts, CommandId id)
{
    // The `if` tests whether the rule decided at all, not what it decided: a Decision holding
    // false still enters the branch and returns false. Replacing it with a test of the value would
    // turn refusals into passes to the next rule.
    if (const Decision d = by_id(facts, id))
        return *d;
    if (const Decision d = in_git_log_list(facts, id))
        return *d;
    if (const Decision d = by_view(facts, id))
        return *d;
    if (const Decision d = markdown_commands(facts, id))
        return *d;
    if (const Decision d = by_condition(facts, id))
        return *d;
    return by_feature(facts, id);
}

// The handler test comes before the facts are gathered, so a command without a handler is refused
// without reading the window.
bool command_available(const WindowState& window, CommandId id)
{
    // A command of an area this build does not hold yet has nothing to run.
    if (!command_has_handler(id))
        return false;
    return command_available_with(availability_facts(window), id);
}

} // namespace quorv::app
