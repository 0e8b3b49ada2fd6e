/*
 * Runs the local history as a chain of menus and background jobs. The command lists the stored
 * versions on a job, the first menu picks one, the second picks an action, and a second job reads
 * the snapshots and builds either a compare view or the edits of a restore. Each job writes into a
 * shared slot that a wake message reads back on the window. A HistoryTarget travels through the
 * whole chain, and each step looks its document up again through it, because the user may have
 * switched or closed the tab meanwhile.
 */
#include "quorv-app/compare/history_view.h"

#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/path_display.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/compare/compare_commands.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/workspace/compare_kinds.h"
#include "quorv-core/diff/line_diff.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/load/open_check.h"
#include "quorv-editor/local_history/local_history.h"
#include "quorv-i18n/localization.h"

#include <ctime>
#include <fmt/format.h>

namespace quorv::app {

namespace {

/// The tab a history action belongs to: its id, path and, once an action is chosen, the
/// document's version then.
struct HistoryTarget {
    std::uint64_t tab = 0;
    std::string path;
    std::uint64_t version = 0;
};

// Keeps the label beside its version, so that the menus and the compare titles show the same text.
struct ListedVersion {
    editor::HistoryVersion version;
    std::string label;
};

/// What a compare or restore job hands back.
struct HistoryJobResult {
    std::optional<Failure> error;
    std::unique_ptr<CompareView> view;
    std::string title;
    std::optional<std::vector<core::Edit>> restore;
};

void notify(WindowState& window, std::string_view id)
{
    show_notice(window, i18n::format_localized_message_current(id, {}));
}

// Yields the active document only if both its id and its path still match, and null otherwise. A
// tab saved under another path while a menu was open therefore no longer counts as the target. The
// pointer is fetched anew in each step and never kept across a job or a menu.
editor::Document* target_document(WindowState& window, const HistoryTarget& target)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return nullptr;
    editor::Document& doc = window.docs.docs[*index];
    return doc.id == target.tab && doc.path == target.path ? &doc : nullptr;
}

// Takes the finished job back to the document. The checks run from the general to the particular:
// same tab, same version, no error, then the view or the restore.
void apply_result(WindowState& window, const HistoryTarget& target, HistoryJobResult result)
{
    editor::Document* doc = target_document(window, target);
    if (doc == nullptr)
        return;
    // The edits were computed against the text of that version, so their positions hold for no
    // other. An edit typed while the job ran makes the result void, for a comparison as well as
    // for a restore.
    if (doc->version != target.version) {
        notify(window, "history-changed");
        return;
    }
    if (result.error) {
        notify(window, "history-unavailable");
        return;
    }
    if (result.view) {
        (void)open_compare_tab(window, std::move(result.title), std::move(result.view));
        return;
    }
    // Only a restore changes the document, so this check comes after the compare tab has been
    // opened: a read-only document can still be compared.
    if (const std::optional<Failure> reason = editor::doc_read_only_message(*doc)) {
        show_notice(window, i18n::format_failure_current(*reason));
        return;
    }
    // A version equal to the current text gives no edits, and then no empty step enters the undo
    // history.
    if (!result.restore || result.restore->empty())
        return;
    core::HistoryEntry entry =
        core::entry_from_edits(*doc, std::move(*result.restore), doc->selection);
    // The start is a valid position in whatever text comes back, even an empty one, which the old
    // caret position need not be.
    entry.after_primary = core::SelRange::caret(CharIndex(0));
    entry.time = doc->clock->now();
    core::doc_apply_transaction(*doc, std::move(entry), core::ForceMerge::No);
    // Together with ForceMerge::No above this keeps the restore a step of its own, so that one
    // undo brings back exactly the text before it.
    doc->history.no_merge_next = true;
    refresh_window_state(window);
    mark_redraw(window);
}

/// Compares `first` with the current text, or with `second`; or restores `first`.
void start_job(WindowState& window, HistoryTarget target, const ListedVersion& first,
               std::optional<ListedVersion> second, bool restore)
{
    // Looked up again because a menu was open in between.
    editor::Document* doc = target_document(window, target);
    if (doc == nullptr || !doc->text.is_rope())
        return;
    // Records the version at the moment the action was chosen, replacing the one from when the
    // list was opened. Edits made before this point are thus part of the comparison, while later
    // ones are caught in apply_result. It must be set before the lambdas below copy the target.
    target.version = doc->version;
    const core::Rope current = *doc->text.find_rope();
    const std::string name = path_display_name(target.path);
    const std::string history_title =
        i18n::format_localized_message_current("cmd-local-history", {});
    auto slot = std::make_shared<std::optional<HistoryJobResult>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, target](WindowState& window) {
                        if (*slot)
                            apply_result(window, target, std::move(**slot));
                    })));
    // The job captures copies of the text, the labels and the target, and does not touch the
    // window. Only the wake action does, and it finds the slot empty if the job stored nothing.
    run_window_job(
        window, JobPlace::Pool,
        [slot, first, second = std::move(second), restore, current, name, history_title, target] {
            HistoryJobResult result;
            Result<std::string> left = editor::history_read_snapshot(first.version.path);
            if (!left.ok()) {
                result.error = left.failure();
                *slot = std::move(result);
                return;
            }
            if (restore) {
                // The edits lead from the current text to the stored one, so applying them to the
                // document yields the snapshot.
                result.restore = core::edits_between_texts(current.to_string(), left.value());
                *slot = std::move(result);
                return;
            }
            // The right side is the second version if there is one, else the current text. A
            // stored version gets neither path nor binding, as no open document stands behind it.
            CompareSide right;
            if (second) {
                Result<std::string> other = editor::history_read_snapshot(second->version.path);
                if (!other.ok()) {
                    result.error = other.failure();
                    *slot = std::move(result);
                    return;
                }
                right = CompareSide{std::move(other).value(), second->label, std::nullopt,
                                    std::nullopt};
            } else {
                // The binding names the document and the version of this text, which ties the side
                // to the open tab.
                right = CompareSide{current.to_string(), name, target.path,
                                    CompareBinding{target.tab, target.version}};
            }
            // For a document notes.txt the title reads as the command's name, the label of the
            // stored version, then "↔ notes.txt".
            result.title = history_title + " · " + first.label + " ↔ " + right.label;
            result.view = std::make_unique<CompareView>(
                CompareSide{std::move(left).value(), first.label, std::nullopt, std::nullopt},
                std::move(right));
            *slot = std::move(result);
        },
        std::move(wake));
}

// Offers to compare or restore the version at index `chosen`, which must be within `versions`. The
// row numbers carry the meaning: 0 compares with the current text, 1 restores, 2 leads on to a
// menu of the other versions.
void open_action_menu(WindowState& window, const HistoryTarget& target,
                      std::vector<ListedVersion> versions, std::size_t chosen)
{
    // The pair menu counts in this list and not in `versions`. With versions A, B, C and B chosen
    // it holds A and C, so row 1 of that menu means C.
    std::vector<ListedVersion> others;
    for (std::size_t k = 0; k < versions.size(); ++k)
        if (k != chosen)
            others.push_back(versions[k]);
    std::vector<ChoiceRow> rows{
        {i18n::format_localized_message_current("history-compare", {}), std::nullopt},
        {i18n::format_localized_message_current("history-restore", {}), std::nullopt}};
    // With a single stored version there is nothing to pair it with, and row 2 does not exist.
    if (!others.empty())
        rows.push_back({i18n::format_localized_message_current("history-pair", {}), std::nullopt});
    const ListedVersion picked = versions[chosen];
    choice_menu_open(
        window, std::move(rows),
        [target, picked, others = std::move(others)](WindowState& window, std::size_t row) {
            if (target_document(window, target) == nullptr)
                return;
            if (row < 2) {
                // Row 1 is the restore, so the comparison doubles as the restore flag.
                start_job(window, target, picked, std::nullopt, row == 1);
                return;
            }
            std::vector<ChoiceRow> pair;
            for (const ListedVersion& other : others)
                pair.push_back({other.label, std::nullopt});
            choice_menu_open(window, std::move(pair),
                             [target, picked, others](WindowState& window, std::size_t k) {
                                 start_job(window, target, picked, others[k], false);
                             });
        });
}

// Turns the listing into the first menu. An absent listing means that no history location was
// found for the path and is told as an empty history, while a failed one is told as unavailable.
void show_versions(WindowState& window, const HistoryTarget& target,
                   std::optional<Result<std::vector<editor::HistoryVersion>>> listed)
{
    // Another tab in front by now: the list is dropped without a word.
    if (target_document(window, target) == nullptr)
        return;
    if (!listed) {
        notify(window, "history-empty");
        return;
    }
    if (!listed->ok()) {
        notify(window, "history-unavailable");
        return;
    }
    std::vector<ListedVersion> versions;
    for (editor::HistoryVersion& version : listed->value()) {
        // The label needs the size, so it is made before the version is moved away in the next
        // line. A version without a usable stamp is labelled with time 0.
        std::string label = history_entry_label(version.stamp.nanos().value_or(0), version.size);
        versions.push_back({std::move(version), std::move(label)});
    }
    if (versions.empty()) {
        notify(window, "history-empty");
        return;
    }
    // The rows keep the order of `versions`, so the chosen row is also the index into it.
    std::vector<ChoiceRow> rows;
    for (const ListedVersion& version : versions)
        rows.push_back({version.label, std::nullopt});
    choice_menu_open(window, std::move(rows),
                     [target, versions = std::move(versions)](WindowState& window, std::size_t k) {
                         if (target_document(window, target) != nullptr)
                             open_action_menu(window, target, versions, k);
                     });
}

} // namespace

std::string history_entry_label(std::uint64_t stamp_nanos, std::uint64_t size)
{
    // A stamp of 1700000000123000000 gives 1700000000 seconds here and 123 milliseconds below.
    const std::time_t seconds = static_cast<std::time_t>(stamp_nanos / 1000000000ULL);
    const std::uint64_t millis = (stamp_nanos / 1000000ULL) % 1000;
    std::tm local{};
    // If the time cannot be converted, the label falls back to 1970-01-01 00:00:00. The day has to
    // be set to 1 because a zeroed tm would print day 00, and tm_year counts from 1900.
    if (::localtime_r(&seconds, &local) == nullptr) {
        local = std::tm{};
        local.tm_year = 70;
        local.tm_mday = 1;
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}  \u00B7  {}",
                       local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec, millis,
                       i18n::format_failure_current(editor::format_byte_size(size)));
}

void cmd_local_history(WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    const editor::Document* doc = index ? &window.docs.docs[*index] : nullptr;
    const std::optional<std::filesystem::path> backups = window_backup_folder(window);
    // A tab without a file, without a backup folder or without plain rope text has no versions to
    // show, and gets the same notice as a file with an empty history.
    if (doc == nullptr || !doc->path || !backups || !tab_shows_text_editor(*doc) ||
        !doc->text.is_rope()) {
        notify(window, "history-empty");
        return;
    }
    const HistoryTarget target{doc->id, *doc->path, doc->version};
    using Listing = std::optional<Result<std::vector<editor::HistoryVersion>>>;
    // Three layers tell the outcomes apart: the outer optional is empty until the job has stored
    // something, the inner one is empty when no location was found, and the Result holds the
    // versions or the failure.
    auto slot = std::make_shared<std::optional<Listing>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, target](WindowState& window) {
                        if (*slot)
                            show_versions(window, target, std::move(**slot));
                    })));
    // Finding the location resolves links, and listing prunes the folder: both on the job.
    run_window_job(
        window, JobPlace::Pool,
        [slot, backups, path = target.path] {
            Listing listed;
            if (const std::optional<editor::HistoryLocation> location =
                    editor::history_location(backups, path))
                listed = editor::history_prune_and_list(*location);
            *slot = std::move(listed);
        },
        std::move(wake));
}

} // namespace quorv::app
