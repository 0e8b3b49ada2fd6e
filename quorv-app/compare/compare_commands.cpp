/*
 * Compares the active document with the clipboard or its saved file, shows the differences in a
 * tab, and copies single changes back into the document. A command checks the document, gathers
 * owned input and runs a job; the result returns in a shared slot that a window action reads.
 * Bindings on the sides tie the tab to open documents by id and version. The undo and redo lists
 * in window.compare record each copy with the target's version, so that an edit made elsewhere is
 * noticed before a copy is undone or redone.
 */
#include "quorv-app/compare/compare_commands.h"

#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/app/clipboard.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/workspace/compare_kinds.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/load/load_compare.h"
#include "quorv-editor/panes/special_tab.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <utility>

namespace quorv::app {

namespace {

/// Texts above this size are not compared: the line diff of rope texts stays bounded.
constexpr std::uint64_t compare_text_limit = 16 * 1024 * 1024;

// Selects the source of the right side, and with it the titles and notices.
enum class CompareMode : std::uint8_t {
    Clipboard,
    Saved,
};

/// Everything a compare job needs, owned: it touches no window state.
struct CompareJob {
    CompareMode mode = CompareMode::Clipboard;
    // For a whole document this side carries a binding, so changes can be copied back into it.
    CompareSide left;
    /// The clipboard's text, or none to read the saved file.
    std::optional<std::string> other_text;
    std::string other_label;
    // Used in Saved mode, together with the encoding and environment below, to read the file on
    // the job.
    std::string saved_path;
    search::TextEncoding encoding;
    editor::LoadEnvironment environment;
    std::string tab_name;
    // The left side is a selection; this changes the notice shown when the texts are identical.
    bool selection = false;
};

// Holds either an error or a view. compare_apply must test the error first, because the view is
// null then.
struct CompareResult {
    CompareMode mode = CompareMode::Clipboard;
    bool selection = false;
    std::string tab_name;
    std::unique_ptr<CompareView> view;
    std::optional<Failure> error;
};

std::string message(std::string_view id, std::vector<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, std::move(args));
}

void notice(WindowState& window, std::string text)
{
    show_notice(window, std::move(text));
}

// The pointer leads into the window's tab list, so find the document again by id after any step
// that may open or close tabs, and do not keep it across a job.
editor::Document* find_document(WindowState& window, std::uint64_t id)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    return index ? &window.docs.docs[*index] : nullptr;
}

editor::Document* active_document(WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    return index ? &window.docs.docs[*index] : nullptr;
}

// Null for a tab without a diff view and for one that shows another kind of diff.
CompareView* compare_view_of(editor::Document& doc)
{
    return dynamic_cast<CompareView*>(doc.diff_view.get());
}

// Runs away from the event loop and works on its own copy of the input. The other text is moved in
// or loaded from the file, then the view is built here so that the window does not wait for it.
CompareResult compare_job_run(CompareJob job)
{
    CompareResult result;
    result.mode = job.mode;
    result.selection = job.selection;
    result.tab_name = job.tab_name;
    CompareSide right;
    right.label = std::move(job.other_label);
    if (job.other_text) {
        right.text = std::move(*job.other_text);
    } else {
        Result<std::string> saved =
            editor::doc_load_for_compare(job.saved_path, job.encoding, job.environment);
        if (!saved.ok()) {
            // The load failure is nested as an argument, so the notice can name both the document
            // and the cause.
            result.error = Failure::message(
                "editor-compare-saved-failed",
                {{"name", job.tab_name}, {"error", FailureValue(saved.failure())}});
            return result;
        }
        right.text = std::move(saved).value();
    }
    result.view = std::make_unique<CompareView>(std::move(job.left), std::move(right));
    return result;
}

void compare_apply(WindowState& window, CompareResult result)
{
    if (result.error) {
        notice(window, i18n::format_failure_current(*result.error));
        return;
    }
    const std::vector<FailureArg> name{{"name", result.tab_name}};
    // Identical texts open no tab; a notice says so and the view is dropped.
    if (result.view->hunks().empty()) {
        if (result.mode == CompareMode::Saved)
            notice(window, message("editor-compare-saved-identical", name));
        else if (result.selection)
            notice(window, message("editor-compare-clipboard-identical-selection"));
        else
            notice(window, message("editor-compare-clipboard-identical", name));
        return;
    }
    std::string title =
        message(result.mode == CompareMode::Saved ? "editor-compare-saved-title"
                                                  : "editor-compare-clipboard-title",
                name);
    (void)open_compare_tab(window, std::move(title), std::move(result.view));
}

/// The left side of a comparison: the selection, or the whole document bound to it.
CompareSide left_side(const WindowState& window, const editor::Document& doc, bool selection)
{
    CompareSide left;
    const core::SelRange range = doc.selection;
    if (selection) {
        // A selection gets no binding, so nothing can be copied back into it and a refresh leaves
        // its text alone.
        left.text = core::text_slice_to_string(doc.text, range.lower(), range.upper());
        const std::uint64_t first = core::text_char_to_line(doc.text, range.lower()).value() + 1;
        const std::uint64_t last =
            core::text_char_to_line(doc.text, range.upper() - CharIndex(1)).value() + 1;
        std::vector<FailureArg> args{{"name", editor::doc_title(doc)}};
        if (first == last) {
            args.emplace_back("line", static_cast<std::int64_t>(first));
            left.label = message("editor-compare-side-line", std::move(args));
        } else {
            args.emplace_back("first", static_cast<std::int64_t>(first));
            args.emplace_back("last", static_cast<std::int64_t>(last));
            left.label = message("editor-compare-side-lines", std::move(args));
        }
        return left;
    }
    left.text = core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
    left.label = editor::doc_title(doc);
    // Inside the workspace the label is the path relative to its root; otherwise the title stays.
    if (doc.path && window.docs.workspace)
        if (std::optional<std::string> relative =
                editor::path_strip_prefix(*doc.path, window.docs.workspace->root);
            relative && !relative->empty())
            left.label = *relative;
    left.path = doc.path;
    // The version belongs to the text copied above, so both must be taken in the same step.
    left.binding = CompareBinding{doc.id, doc.version};
    return left;
}

void compare_start(WindowState& window, std::uint64_t id, CompareMode mode,
                   std::optional<std::string> clipboard)
{
    editor::Document* doc = active_document(window);
    // The tab may have changed while the clipboard answered: the request is dropped then.
    if (doc == nullptr || doc->id != id || !tab_shows_text_editor(*doc) || !doc->text.is_rope())
        return;
    CompareJob job;
    job.mode = mode;
    job.tab_name = editor::doc_title(*doc);
    // A selection matters for the clipboard alone; against the saved file the whole document is
    // compared.
    job.selection = mode == CompareMode::Clipboard && !doc->selection.is_caret();
    job.left = left_side(window, *doc, job.selection);
    if (mode == CompareMode::Clipboard) {
        job.other_text = std::move(clipboard);
        job.other_label = message("editor-compare-side-clipboard");
    } else {
        // The path must be set here; cmd_compare_with_saved turns away documents without one.
        job.saved_path = *doc->path;
        job.encoding = doc->encoding;
        job.environment = window.load_environment;
        job.other_label = message("editor-compare-side-saved");
    }
    // The slot is shared by the job, which fills it, and the window action, which empties it. It
    // starts out empty, so an action that finds no result does nothing.
    auto slot = std::make_shared<std::optional<CompareResult>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot](WindowState& target) {
                        if (*slot)
                            compare_apply(target, std::move(**slot));
                    })));
    run_window_job(
        window, file_job_place(window),
        [slot, job = std::move(job)]() mutable { *slot = compare_job_run(std::move(job)); },
        std::move(wake));
}

/// Makes the comparison again from the current texts of the documents its sides show, on a
/// job; the tab keeps its caret line.
void compare_refresh(WindowState& window, std::uint64_t compare_tab)
{
    editor::Document* tab = find_document(window, compare_tab);
    CompareView* view = tab == nullptr ? nullptr : compare_view_of(*tab);
    if (view == nullptr)
        return;
    // The sides are copied, since the tab and its view may be gone before the job ends.
    std::array<CompareSide, 2> sides{view->side(0), view->side(1)};
    std::array<std::optional<core::Rope>, 2> ropes;
    for (int k = 0; k < 2; ++k) {
        CompareSide& side = sides[static_cast<std::size_t>(k)];
        if (!side.binding)
            continue;
        const editor::Document* doc = find_document(window, side.binding->document);
        if (doc == nullptr || !doc->text.is_rope()) {
            // A document that was closed or is no longer a rope leaves its side with the old text
            // and no binding, so later copies into it are not attempted.
            side.binding.reset();
            continue;
        }
        // Taking the rope and the version together makes them agree; turning the rope into a
        // string is left to the job.
        ropes[static_cast<std::size_t>(k)] = *doc->text.find_rope();
        side.binding->version = doc->version;
    }
    auto slot = std::make_shared<std::unique_ptr<CompareView>>();
    AppMessage wake(
        AppMessageKind::RunOnWindow,
        AppPayload(make_window_action([slot, compare_tab](WindowState& target) {
            // The tab is looked up again by id, as it may have been closed or changed while the
            // job ran.
            editor::Document* doc = find_document(target, compare_tab);
            if (*slot == nullptr || doc == nullptr || compare_view_of(*doc) == nullptr)
                return;
            // Saved before the new view replaces the tab's text, and put back below.
            const core::SelRange selection = doc->selection;
            const std::string title = doc->special_title.value_or(std::string());
            (void)editor::docs_update_diff_view(target.docs.docs, compare_tab, title,
                                                std::move(*slot));
            if (editor::Document* now = find_document(target, compare_tab)) {
                const CharIndex end = core::text_len_chars(now->text);
                // Both ends are held within the new text, which may be shorter than the old one.
                now->selection = {std::min(selection.anchor, end), std::min(selection.head, end)};
            }
            mark_redraw(target);
        })));
    run_window_job(
        window, JobPlace::Pool,
        [slot, sides = std::move(sides), ropes = std::move(ropes)]() mutable {
            for (std::size_t k = 0; k < 2; ++k)
                if (ropes[k])
                    sides[k].text = ropes[k]->to_string();
            *slot = std::make_unique<CompareView>(std::move(sides[0]), std::move(sides[1]));
        },
        std::move(wake));
}

/// Every copy of the tab into the target stays valid after a step the tab made itself: only
/// an edit made elsewhere leaves the target at another version than the copies record.
void note_target_version(WindowState& window, std::uint64_t compare_tab, std::uint64_t target,
                         std::uint64_t version)
{
    // If one copy left the target at version 5 and the next leaves it at 6, both records say 6
    // afterwards. Without this the older copy would look like one followed by a foreign edit and
    // could not be undone.
    for (std::vector<CompareCopy>* list : {&window.compare.undo, &window.compare.redo})
        for (CompareCopy& copy : *list)
            if (copy.compare_tab == compare_tab && copy.target == target)
                copy.version = version;
}

/// Moves a copy from one list to the other after its undo or redo, or drops every copy of the
/// tab when its document was edited since.
void step_copy(WindowState& window, std::uint64_t compare_tab, bool redo)
{
    std::vector<CompareCopy>& from = redo ? window.compare.redo : window.compare.undo;
    std::vector<CompareCopy>& to = redo ? window.compare.undo : window.compare.redo;
    // The lists are shared by all compare tabs of the window, so the search runs from the back for
    // the newest copy of this tab.
    const auto newest = std::find_if(from.rbegin(), from.rend(), [&](const CompareCopy& copy) {
        return copy.compare_tab == compare_tab;
    });
    if (newest == from.rend())
        return;
    const CompareCopy copy = *newest;
    // The copy is taken before the erase, which ends the life of the element. Stepping the reverse
    // iterator once makes base() point at that same element.
    from.erase(std::next(newest).base());
    editor::Document* target = find_document(window, copy.target);
    if (target == nullptr)
        return;
    // With another edit on top, undoing the document's last step would take back that edit and not
    // the copy, so the step is refused.
    if (target->version != copy.version) {
        std::erase_if(from, [&](const CompareCopy& c) { return c.compare_tab == compare_tab; });
        notice(window, message("editor-compare-copy-edited"));
        return;
    }
    // The document's own history does the work; if it has nothing to step, the copy is dropped
    // from both lists.
    if (!(redo ? core::doc_redo(*target) : core::doc_undo(*target)))
        return;
    // The step itself changes the document, so the entry goes across with the new version, and the
    // tab's other copies into this target are brought up to date next.
    to.push_back({compare_tab, copy.target, target->version});
    note_target_version(window, compare_tab, copy.target, target->version);
    compare_refresh(window, compare_tab);
    mark_redraw(window);
}

} // namespace

// On true the active document exists, shows a text editor and holds a rope. The compare commands
// use it without a further null check. On false the user has been told why.
bool compare_guard(WindowState& window)
{
    const editor::Document* doc = active_document(window);
    if (doc == nullptr || !tab_shows_text_editor(*doc)) {
        notice(window, message("editor-compare-no-text"));
        return false;
    }
    if (!doc->text.is_rope()) {
        notice(window, message("editor-large-cannot-compare"));
        return false;
    }
    return true;
}

void cmd_compare_with_clipboard(WindowState& window)
{
    if (!compare_guard(window))
        return;
    // The id is kept instead of the pointer because the clipboard may answer after the tab was
    // closed or switched; compare_start then drops the request.
    const std::uint64_t id = active_document(window)->id;
    clipboard_read(window, ClipboardRequest{ClipboardSelection::Clipboard, ClipboardKind::Text},
                   [id](WindowState& target, ClipboardReadResult result) {
                       // Tested first, since the check below would report an oversized clipboard
                       // as empty.
                       if (result.status == ClipboardReadStatus::TooLarge ||
                           (result.status == ClipboardReadStatus::Ok &&
                            result.bytes.size() > compare_text_limit)) {
                           notice(target, message("editor-compare-clipboard-too-large"));
                           return;
                       }
                       // A failed read and an empty clipboard get the same notice.
                       if (result.status != ClipboardReadStatus::Ok || result.bytes.empty()) {
                           notice(target, message("editor-compare-clipboard-empty"));
                           return;
                       }
                       compare_start(target, id, CompareMode::Clipboard, std::move(result.bytes));
                   });
}

void cmd_compare_with_saved(WindowState& window)
{
    if (!compare_guard(window))
        return;
    const editor::Document* doc = active_document(window);
    if (!doc->path) {
        notice(window,
               message("editor-compare-saved-untitled", {{"name", editor::doc_title(*doc)}}));
        return;
    }
    compare_start(window, doc->id, CompareMode::Saved, std::nullopt);
}

std::size_t open_compare_tab(WindowState& window, std::string title,
                             std::unique_ptr<CompareView> view)
{
    // Read before the view is moved into the tab, since the pointer is empty after that.
    const std::uint64_t first = view->first_change_line();
    const std::size_t index = editor::docs_open_diff_view(window.docs, false, 0, std::move(title),
                                                          std::move(view), false, 0);
    window.focus = FocusArea::Editor;
    refresh_window_state(window);
    // Brings the caret to the first change, so a copy made right away has a change near it.
    editor_go_to_selection_now(window, first, 0, 0);
    mark_redraw(window);
    return index;
}

// Returns false just when the active tab is no comparison. True means the command was taken up,
// even if it ended in a notice or copied nothing.
bool compare_copy_hunk(WindowState& window, int to)
{
    editor::Document* tab = active_document(window);
    CompareView* view = tab == nullptr ? nullptr : compare_view_of(*tab);
    if (view == nullptr)
        return false;
    const std::optional<CompareBinding> binding = view->side(to).binding;
    // A side without a binding, such as the clipboard or the saved file, cannot be written to.
    if (!binding)
        return true;
    editor::Document* target = find_document(window, binding->document);
    // The document may have been closed since the comparison was made.
    if (target == nullptr || !target->text.is_rope()) {
        notice(window, message("editor-compare-target-closed"));
        return true;
    }
    if (target->version != binding->version) {
        // The document moved on since the comparison was made: it is made again first, and
        // the copy waits for the user to see the new changes.
        compare_refresh(window, tab->id);
        return true;
    }
    // Checked before any edit is built, so a read-only document keeps its text and history.
    if (const std::optional<Failure> reason = editor::doc_read_only_message(*target)) {
        notice(window, i18n::format_failure_current(*reason));
        return true;
    }
    // The caret of the compare tab chooses the change, through the line it stands on.
    const std::uint64_t line = core::text_char_to_line(tab->text, tab->selection.head).value();
    const std::optional<std::size_t> hunk = view->hunk_near_line(line);
    std::optional<std::vector<core::Edit>> edits;
    if (hunk)
        edits = compare_copy_edits(*view, *hunk, to);
    if (!edits) {
        notice(window, message("editor-compare-no-change"));
        return true;
    }
    // Has to be read before the edits are moved into the entry.
    const CharIndex start = edits->front().start;
    core::HistoryEntry entry =
        core::entry_from_edits(*target, std::move(*edits), core::SelRange::caret(start));
    entry.time = target->clock->now();
    // Not merging here, and blocking a merge with the next edit below, keeps the copy a history
    // step of its own. step_copy relies on that: one undo takes back exactly one copy.
    core::doc_apply_transaction(*target, std::move(entry), core::ForceMerge::No);
    target->history.no_merge_next = true;
    const std::uint64_t compare_tab = tab->id;
    // A new copy ends this tab's redo chain, as a new edit does in an ordinary history; other tabs
    // keep theirs.
    std::erase_if(window.compare.redo,
                  [&](const CompareCopy& copy) { return copy.compare_tab == compare_tab; });
    window.compare.undo.push_back({compare_tab, target->id, target->version});
    // Earlier copies into the same document must take on its new version, or undoing past this one
    // would be refused.
    note_target_version(window, compare_tab, target->id, target->version);
    // Copying changed the document, so the tab is compared again to show what still differs.
    compare_refresh(window, compare_tab);
    mark_redraw(window);
    return true;
}

// Returns false outside a compare tab. Inside one it returns true even when there is nothing to
// step, so the caller can tell the key was meant for the comparison.
bool compare_copy_undo(WindowState& window, bool redo)
{
    editor::Document* tab = active_document(window);
    if (tab == nullptr || compare_view_of(*tab) == nullptr)
        return false;
    step_copy(window, tab->id, redo);
    return true;
}

} // namespace quorv::app
