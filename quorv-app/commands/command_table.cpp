/*
 * Holds the fixed table of commands and answers lookups by id, by config name and by palette name.
 * CommandId is the index into the per-command arrays, so names, positions and cached texts line up
 * only while the enum and the table keep the same sequence. The listing order is expanded at
 * compile time from runs of ids, inverted into positions and checked by a static_assert. Titles go
 * through message caches, while palette names are built once from the English messages. Searches
 * by name walk the listing order, so the one command left out of it cannot be found that way.
 */
#include "quorv-app/commands/command_table.h"

#include "quorv-core/assert.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <array>
#include <string>

namespace quorv::app {
namespace {

// A command's number is its place in command_rows. Inserting a row in the middle moves the later
// commands up by one, and the enum, the literal numbers in order_runs and the 320 in the
// static_assert have to move with it. Too many rows do not compile, but too few do: the array then
// ends in empty rows.
struct CommandRow {
    // CamelCase spelling in ASCII that starts with a capital. command_config_name,
    // command_by_config_name and command_variant_words all rely on that shape, so a row that began
    // with a small letter could not be found by its config name.
    std::string_view variant;
    // Key of the translated title. It is stored because it cannot be derived from the variant:
    // FocusTab1 uses cmd-tab-1, and CopyAsPrompt uses menu-copy-as-prompt.
    std::string_view message_id;
    // Stored per row because a group is not one unbroken block of ids. CloseFolder belongs to File
    // although the row before it is in View, and InstallShellCommand is in General although it
    // follows a long stretch of View rows.
    CommandGroup group;
};

// Indexed by CommandId.
constexpr std::array<CommandRow, command_count> command_rows = {{
    CommandRow{"ShowCommands", "cmd-show-commands", CommandGroup::General},
    CommandRow{"QuickOpen", "cmd-quick-open", CommandGroup::General},
    CommandRow{"GoToSymbol", "cmd-go-to-symbol", CommandGroup::General},
    CommandRow{"GoToLine", "cmd-go-to-line", CommandGroup::General},
    CommandRow{"GoToDefinition", "cmd-go-to-definition", CommandGroup::General},
    CommandRow{"OpenLink", "cmd-open-link", CommandGroup::General},
    CommandRow{"FindReferences", "cmd-find-references", CommandGroup::General},
    CommandRow{"GoBack", "cmd-go-back", CommandGroup::General},
    CommandRow{"GoForward", "cmd-go-forward", CommandGroup::General},
    CommandRow{"Settings", "cmd-settings", CommandGroup::General},
    CommandRow{"ExportSettings", "cmd-export-settings", CommandGroup::General},
    CommandRow{"ImportSettings", "cmd-import-settings", CommandGroup::General},
    CommandRow{"ReleaseNotes", "cmd-release-notes", CommandGroup::General},
    CommandRow{"RecentNotices", "cmd-recent-notices", CommandGroup::General},
    CommandRow{"KeyboardShortcuts", "cmd-keyboard-shortcuts", CommandGroup::General},
    CommandRow{"RecordKeys", "cmd-record-keys", CommandGroup::General},
    CommandRow{"NewFile", "cmd-new-file", CommandGroup::File},
    CommandRow{"NewWindow", "cmd-new-window", CommandGroup::File},
    CommandRow{"ReloadFromDisk", "cmd-reload-from-disk", CommandGroup::File},
    CommandRow{"OpenFile", "cmd-open-file", CommandGroup::File},
    CommandRow{"OpenFolder", "cmd-open-folder", CommandGroup::File},
    CommandRow{"AddFolder", "cmd-add-folder", CommandGroup::File},
    CommandRow{"SaveProjectAs", "cmd-save-project-as", CommandGroup::File},
    CommandRow{"OpenProject", "cmd-open-project", CommandGroup::File},
    CommandRow{"RemoteConnect", "cmd-remote-connect", CommandGroup::File},
    CommandRow{"RemoteDisconnect", "cmd-remote-disconnect", CommandGroup::File},
    CommandRow{"OpenRecent", "cmd-open-recent", CommandGroup::File},
    CommandRow{"ClearRecent", "cmd-clear-recent", CommandGroup::File},
    CommandRow{"OpenRecentFile", "cmd-open-recent-file", CommandGroup::File},
    CommandRow{"Save", "cmd-save", CommandGroup::File},
    CommandRow{"SaveWithoutFormatting", "cmd-save-without-formatting", CommandGroup::File},
    CommandRow{"SaveAs", "cmd-save-as", CommandGroup::File},
    CommandRow{"SaveAll", "cmd-save-all", CommandGroup::File},
    CommandRow{"CloseTab", "cmd-close-tab", CommandGroup::File},
    CommandRow{"CloseOtherTabs", "cmd-close-other-tabs", CommandGroup::File},
    CommandRow{"CloseAllTabs", "cmd-close-all-tabs", CommandGroup::File},
    CommandRow{"ReopenClosed", "cmd-reopen-closed", CommandGroup::File},
    CommandRow{"NextTab", "cmd-next-tab", CommandGroup::File},
    CommandRow{"PreviousTab", "cmd-previous-tab", CommandGroup::File},
    CommandRow{"FocusTab1", "cmd-tab-1", CommandGroup::File},
    CommandRow{"FocusTab2", "cmd-tab-2", CommandGroup::File},
    CommandRow{"FocusTab3", "cmd-tab-3", CommandGroup::File},
    CommandRow{"FocusTab4", "cmd-tab-4", CommandGroup::File},
    CommandRow{"FocusTab5", "cmd-tab-5", CommandGroup::File},
    CommandRow{"FocusTab6", "cmd-tab-6", CommandGroup::File},
    CommandRow{"FocusTab7", "cmd-tab-7", CommandGroup::File},
    CommandRow{"FocusTab8", "cmd-tab-8", CommandGroup::File},
    CommandRow{"FocusTab9", "cmd-tab-9", CommandGroup::File},
    CommandRow{"SwitchTab", "cmd-switch-tab", CommandGroup::File},
    CommandRow{"SwitchTabBack", "cmd-switch-tab-back", CommandGroup::File},
    CommandRow{"SplitRight", "cmd-split-right", CommandGroup::View},
    CommandRow{"SplitDown", "cmd-split-down", CommandGroup::View},
    CommandRow{"MoveToSplitRight", "cmd-move-to-split-right", CommandGroup::View},
    CommandRow{"MoveToSplitDown", "cmd-move-to-split-down", CommandGroup::View},
    CommandRow{"MoveToNewWindow", "cmd-move-to-new-window", CommandGroup::View},
    CommandRow{"Unsplit", "cmd-unsplit", CommandGroup::View},
    CommandRow{"NextPane", "cmd-next-pane", CommandGroup::View},
    CommandRow{"PreviousPane", "cmd-previous-pane", CommandGroup::View},
    CommandRow{"ToggleExpandedPane", "cmd-toggle-expanded-pane", CommandGroup::View},
    CommandRow{"CloseFolder", "cmd-close-folder", CommandGroup::File},
    CommandRow{"CloseWindow", "cmd-close-window", CommandGroup::File},
    CommandRow{"CopyPath", "cmd-copy-path", CommandGroup::File},
    CommandRow{"CopyRelativePath", "cmd-copy-relative-path", CommandGroup::File},
    CommandRow{"CopyFileName", "cmd-copy-file-name", CommandGroup::File},
    CommandRow{"CopyAsPrompt", "menu-copy-as-prompt", CommandGroup::File},
    CommandRow{"CopyReference", "cmd-copy-reference", CommandGroup::File},
    CommandRow{"CopyAbsoluteReference", "cmd-copy-absolute-reference", CommandGroup::File},
    CommandRow{"RevealInFinder", "common-reveal-in-folder", CommandGroup::File},
    CommandRow{"CopyActivePath", "cmd-copy-active-path", CommandGroup::File},
    CommandRow{"CopyKeyPath", "cmd-copy-key-path", CommandGroup::File},
    CommandRow{"RevealActiveFile", "cmd-reveal-active-file-in-folder", CommandGroup::File},
    CommandRow{"RevealActiveInTree", "cmd-reveal-active-file-in-tree", CommandGroup::File},
    CommandRow{"OpenInTerminal", "cmd-open-in-terminal", CommandGroup::File},
    CommandRow{"Restart", "cmd-restart", CommandGroup::File},
    CommandRow{"Quit", "cmd-quit", CommandGroup::File},
    CommandRow{"Undo", "cmd-undo", CommandGroup::Edit},
    CommandRow{"Redo", "cmd-redo", CommandGroup::Edit},
    CommandRow{"Cut", "cmd-cut", CommandGroup::Edit},
    CommandRow{"Copy", "cmd-copy", CommandGroup::Edit},
    CommandRow{"Paste", "cmd-paste", CommandGroup::Edit},
    CommandRow{"SelectAll", "cmd-select-all", CommandGroup::Edit},
    CommandRow{"ToggleComment", "cmd-toggle-comment", CommandGroup::Edit},
    CommandRow{"MarkdownBold", "cmd-markdown-bold", CommandGroup::Edit},
    CommandRow{"MarkdownItalic", "cmd-markdown-italic", CommandGroup::Edit},
    CommandRow{"MarkdownCode", "cmd-markdown-code", CommandGroup::Edit},
    CommandRow{"MarkdownStrikethrough", "cmd-markdown-strikethrough", CommandGroup::Edit},
    CommandRow{"MarkdownHighlight", "cmd-markdown-highlight", CommandGroup::Edit},
    CommandRow{"MarkdownHeading1", "cmd-markdown-heading-1", CommandGroup::Edit},
    CommandRow{"MarkdownHeading2", "cmd-markdown-heading-2", CommandGroup::Edit},
    CommandRow{"MarkdownHeading3", "cmd-markdown-heading-3", CommandGroup::Edit},
    CommandRow{"MarkdownHeading4", "cmd-markdown-heading-4", CommandGroup::Edit},
    CommandRow{"MarkdownHeading5", "cmd-markdown-heading-5", CommandGroup::Edit},
    CommandRow{"MarkdownHeading6", "cmd-markdown-heading-6", CommandGroup::Edit},
    CommandRow{"MarkdownParagraph", "cmd-markdown-paragraph", CommandGroup::Edit},
    CommandRow{"MarkdownQuote", "cmd-markdown-quote", CommandGroup::Edit},
    CommandRow{"MarkdownOrderedList", "cmd-markdown-ordered-list", CommandGroup::Edit},
    CommandRow{"MarkdownBulletList", "cmd-markdown-bullet-list", CommandGroup::Edit},
    CommandRow{"MarkdownToggleTask", "cmd-markdown-toggle-task", CommandGroup::Edit},
    CommandRow{"MarkdownCodeBlock", "cmd-markdown-code-block", CommandGroup::Edit},
    CommandRow{"MarkdownMathBlock", "cmd-markdown-math-block", CommandGroup::Edit},
    CommandRow{"MarkdownTable", "cmd-markdown-table", CommandGroup::Edit},
    CommandRow{"MarkdownLink", "cmd-markdown-link", CommandGroup::Edit},
    CommandRow{"MarkdownImage", "cmd-markdown-image", CommandGroup::Edit},
    CommandRow{"MarkdownFocusMode", "cmd-markdown-focus-mode", CommandGroup::Edit},
    CommandRow{"LatexFocusMode", "cmd-latex-focus-mode", CommandGroup::Edit},
    CommandRow{"MarkdownTypewriterMode", "cmd-markdown-typewriter-mode", CommandGroup::Edit},
    CommandRow{"MarkdownPastePlain", "cmd-markdown-paste-plain", CommandGroup::Edit},
    CommandRow{"DeleteLine", "cmd-delete-line", CommandGroup::Edit},
    CommandRow{"DeleteAllLeft", "cmd-delete-all-left", CommandGroup::Edit},
    CommandRow{"CursorLeft", "cmd-cursor-left", CommandGroup::Edit},
    CommandRow{"CursorRight", "cmd-cursor-right", CommandGroup::Edit},
    CommandRow{"CursorUp", "cmd-cursor-up", CommandGroup::Edit},
    CommandRow{"CursorDown", "cmd-cursor-down", CommandGroup::Edit},
    CommandRow{"CursorHome", "cmd-cursor-home", CommandGroup::Edit},
    CommandRow{"CursorEnd", "cmd-cursor-end", CommandGroup::Edit},
    CommandRow{"CursorLineStart", "cmd-cursor-line-start", CommandGroup::Edit},
    CommandRow{"CursorLineEnd", "cmd-cursor-line-end", CommandGroup::Edit},
    CommandRow{"DeleteLeft", "cmd-delete-left", CommandGroup::Edit},
    CommandRow{"DeleteRight", "cmd-delete-right", CommandGroup::Edit},
    CommandRow{"DeleteAllRight", "cmd-delete-all-right", CommandGroup::Edit},
    CommandRow{"CutToLineEnd", "cmd-cut-to-line-end", CommandGroup::Edit},
    CommandRow{"TransposeLetters", "cmd-transpose-letters", CommandGroup::Edit},
    CommandRow{"InsertLineBreak", "cmd-insert-line-break", CommandGroup::Edit},
    CommandRow{"InsertLineBelow", "cmd-insert-line-below", CommandGroup::Edit},
    CommandRow{"InsertLineAbove", "cmd-insert-line-above", CommandGroup::Edit},
    CommandRow{"ScrollToCenter", "cmd-scroll-to-center", CommandGroup::Edit},
    CommandRow{"IndentLines", "cmd-indent-lines", CommandGroup::Edit},
    CommandRow{"OutdentLines", "cmd-outdent-lines", CommandGroup::Edit},
    CommandRow{"MoveLinesUp", "cmd-move-lines-up", CommandGroup::Edit},
    CommandRow{"MoveLinesDown", "cmd-move-lines-down", CommandGroup::Edit},
    CommandRow{"CopyLinesUp", "cmd-copy-lines-up", CommandGroup::Edit},
    CommandRow{"CopyLinesDown", "cmd-copy-lines-down", CommandGroup::Edit},
    CommandRow{"JoinLines", "cmd-join-lines", CommandGroup::Edit},
    CommandRow{"ExpandSelection", "cmd-expand-selection", CommandGroup::Edit},
    CommandRow{"ShrinkSelection", "cmd-shrink-selection", CommandGroup::Edit},
    CommandRow{"AddCursorAbove", "cmd-add-cursor-above", CommandGroup::Edit},
    CommandRow{"AddCursorBelow", "cmd-add-cursor-below", CommandGroup::Edit},
    CommandRow{"AddNextOccurrence", "cmd-add-next-occurrence", CommandGroup::Edit},
    CommandRow{"SkipToNextOccurrence", "cmd-skip-to-next-occurrence", CommandGroup::Edit},
    CommandRow{"SelectAllOccurrences", "cmd-select-all-occurrences", CommandGroup::Edit},
    CommandRow{"RemoveSecondaryCursors", "cmd-remove-secondary-cursors", CommandGroup::Edit},
    CommandRow{"AddCursorsToLineEnds", "cmd-add-cursors-to-line-ends", CommandGroup::Edit},
    CommandRow{"CursorUndo", "cmd-cursor-undo", CommandGroup::Edit},
    CommandRow{"CursorRedo", "cmd-cursor-redo", CommandGroup::Edit},
    CommandRow{"ColumnSelectUp", "cmd-column-select-up", CommandGroup::Edit},
    CommandRow{"ColumnSelectDown", "cmd-column-select-down", CommandGroup::Edit},
    CommandRow{"ColumnSelectLeft", "cmd-column-select-left", CommandGroup::Edit},
    CommandRow{"ColumnSelectRight", "cmd-column-select-right", CommandGroup::Edit},
    CommandRow{"JumpToBracket", "cmd-jump-to-bracket", CommandGroup::Edit},
    CommandRow{"TransformToUppercase", "cmd-transform-to-uppercase", CommandGroup::Edit},
    CommandRow{"TransformToLowercase", "cmd-transform-to-lowercase", CommandGroup::Edit},
    CommandRow{"TransformToTitlecase", "cmd-transform-to-titlecase", CommandGroup::Edit},
    CommandRow{"SortLinesAscending", "cmd-sort-lines-ascending", CommandGroup::Edit},
    CommandRow{"SortLinesDescending", "cmd-sort-lines-descending", CommandGroup::Edit},
    CommandRow{"TrimTrailingWhitespace", "cmd-trim-trailing-whitespace", CommandGroup::Edit},
    CommandRow{"UnescapeUnicode", "cmd-unescape-unicode", CommandGroup::Edit},
    CommandRow{"EscapeUnicode", "cmd-escape-unicode", CommandGroup::Edit},
    CommandRow{"PrettyPrintJson", "cmd-pretty-print-json", CommandGroup::Edit},
    CommandRow{"MinifyJson", "cmd-minify-json", CommandGroup::Edit},
    CommandRow{"IndentUsingSpaces", "cmd-indent-using-spaces", CommandGroup::Edit},
    CommandRow{"IndentUsingTabs", "cmd-indent-using-tabs", CommandGroup::Edit},
    CommandRow{"ConvertIndentationToSpaces", "cmd-convert-indentation-to-spaces",
               CommandGroup::Edit},
    CommandRow{"ConvertIndentationToTabs", "cmd-convert-indentation-to-tabs", CommandGroup::Edit},
    CommandRow{"DetectIndentation", "cmd-detect-indentation", CommandGroup::Edit},
    CommandRow{"ChangeEndOfLine", "cmd-change-end-of-line", CommandGroup::Edit},
    CommandRow{"ChangeLanguageMode", "cmd-change-language-mode", CommandGroup::Edit},
    CommandRow{"Fold", "cmd-fold", CommandGroup::Edit},
    CommandRow{"Unfold", "cmd-unfold", CommandGroup::Edit},
    CommandRow{"ToggleFold", "cmd-toggle-fold", CommandGroup::Edit},
    CommandRow{"FoldRecursively", "cmd-fold-recursively", CommandGroup::Edit},
    CommandRow{"UnfoldRecursively", "cmd-unfold-recursively", CommandGroup::Edit},
    CommandRow{"FoldAll", "cmd-fold-all", CommandGroup::Edit},
    CommandRow{"UnfoldAll", "cmd-unfold-all", CommandGroup::Edit},
    CommandRow{"FoldLevel1", "cmd-fold-level-1", CommandGroup::Edit},
    CommandRow{"FoldLevel2", "cmd-fold-level-2", CommandGroup::Edit},
    CommandRow{"FoldLevel3", "cmd-fold-level-3", CommandGroup::Edit},
    CommandRow{"FoldLevel4", "cmd-fold-level-4", CommandGroup::Edit},
    CommandRow{"FoldLevel5", "cmd-fold-level-5", CommandGroup::Edit},
    CommandRow{"FoldLevel6", "cmd-fold-level-6", CommandGroup::Edit},
    CommandRow{"FoldLevel7", "cmd-fold-level-7", CommandGroup::Edit},
    CommandRow{"ToggleBookmark", "cmd-toggle-bookmark", CommandGroup::Edit},
    CommandRow{"NextBookmark", "cmd-next-bookmark", CommandGroup::Edit},
    CommandRow{"PreviousBookmark", "cmd-previous-bookmark", CommandGroup::Edit},
    CommandRow{"ListBookmarks", "cmd-list-bookmarks", CommandGroup::Edit},
    CommandRow{"ClearBookmarks", "cmd-clear-bookmarks", CommandGroup::Edit},
    CommandRow{"Format", "cmd-format", CommandGroup::Edit},
    CommandRow{"FormatSelection", "cmd-format-selection", CommandGroup::Edit},
    CommandRow{"Fix", "cmd-fix", CommandGroup::Edit},
    CommandRow{"CompareWithClipboard", "cmd-compare-with-clipboard", CommandGroup::Edit},
    CommandRow{"CompareWithSaved", "cmd-compare-with-saved", CommandGroup::Edit},
    CommandRow{"MarkdownCheckLinks", "cmd-check-links", CommandGroup::Edit},
    CommandRow{"MarkdownNavigate", "cmd-section-nav", CommandGroup::Edit},
    CommandRow{"MarkdownMoveUp", "cmd-section-up", CommandGroup::Edit},
    CommandRow{"MarkdownMoveDown", "cmd-section-down", CommandGroup::Edit},
    CommandRow{"MarkdownStatistics", "cmd-writing-stats", CommandGroup::Edit},
    CommandRow{"ReviewBatch", "cmd-review-batch", CommandGroup::Edit},
    CommandRow{"UndoBatch", "cmd-undo-batch", CommandGroup::Edit},
    CommandRow{"LocalHistory", "cmd-local-history", CommandGroup::Edit},
    CommandRow{"Find", "cmd-find", CommandGroup::Find},
    CommandRow{"Replace", "cmd-replace", CommandGroup::Find},
    CommandRow{"FindNext", "cmd-find-next", CommandGroup::Find},
    CommandRow{"FindPrevious", "cmd-find-previous", CommandGroup::Find},
    CommandRow{"HighlightWord", "cmd-highlight-word", CommandGroup::Find},
    CommandRow{"ClearWordHighlights", "cmd-clear-word-highlights", CommandGroup::Find},
    CommandRow{"ReplaceOne", "cmd-replace-one", CommandGroup::Find},
    CommandRow{"ReplaceAll", "cmd-replace-all", CommandGroup::Find},
    CommandRow{"SelectAllMatches", "cmd-select-all-matches", CommandGroup::Find},
    CommandRow{"ToggleCase", "cmd-toggle-case", CommandGroup::Find},
    CommandRow{"ToggleWord", "cmd-toggle-word", CommandGroup::Find},
    CommandRow{"ToggleRegex", "cmd-toggle-regex", CommandGroup::Find},
    CommandRow{"FilterLines", "cmd-filter-lines", CommandGroup::Find},
    CommandRow{"FindInFiles", "cmd-find-in-files", CommandGroup::Find},
    CommandRow{"OpenSearchDialog", "cmd-open-search-dialog", CommandGroup::Find},
    CommandRow{"ReplaceInFiles", "cmd-replace-in-files", CommandGroup::Find},
    CommandRow{"ReplaceAllInFiles", "cmd-replace-all-in-files", CommandGroup::Find},
    CommandRow{"NextResult", "cmd-next-result", CommandGroup::Find},
    CommandRow{"PreviousResult", "cmd-previous-result", CommandGroup::Find},
    CommandRow{"RenameFile", "cmd-rename-file", CommandGroup::FileTree},
    CommandRow{"DeleteFile", "cmd-delete-file", CommandGroup::FileTree},
    CommandRow{"DeleteFilePermanently", "cmd-delete-file-permanently", CommandGroup::FileTree},
    CommandRow{"OpenSelected", "cmd-open-selected", CommandGroup::FileTree},
    CommandRow{"PreviewSelected", "cmd-preview-selected", CommandGroup::FileTree},
    CommandRow{"FindInFolder", "cmd-find-in-folder", CommandGroup::FileTree},
    CommandRow{"ToggleSidebar", "cmd-toggle-sidebar", CommandGroup::View},
    CommandRow{"FocusSidebar", "cmd-focus-sidebar", CommandGroup::View},
    CommandRow{"ShowFiles", "cmd-show-files", CommandGroup::View},
    CommandRow{"ShowOutline", "cmd-show-outline", CommandGroup::View},
    CommandRow{"IncreaseFontSize", "cmd-increase-font-size", CommandGroup::View},
    CommandRow{"DecreaseFontSize", "cmd-decrease-font-size", CommandGroup::View},
    CommandRow{"ResetFontSize", "cmd-reset-font-size", CommandGroup::View},
    CommandRow{"ZoomIn", "cmd-zoom-in", CommandGroup::View},
    CommandRow{"ZoomOut", "cmd-zoom-out", CommandGroup::View},
    CommandRow{"ResetZoom", "cmd-reset-zoom", CommandGroup::View},
    CommandRow{"ToggleFullScreen", "cmd-toggle-full-screen", CommandGroup::View},
    CommandRow{"ToggleAlwaysOnTop", "cmd-toggle-always-on-top", CommandGroup::View},
    CommandRow{"ThemeAuto", "cmd-theme-auto", CommandGroup::View},
    CommandRow{"ThemeLight", "cmd-theme-light", CommandGroup::View},
    CommandRow{"ThemeDark", "cmd-theme-dark", CommandGroup::View},
    CommandRow{"ToggleStickyScroll", "cmd-toggle-sticky-scroll", CommandGroup::View},
    CommandRow{"ToggleVimMode", "cmd-toggle-vim-mode", CommandGroup::View},
    CommandRow{"ToggleWordWrap", "cmd-toggle-word-wrap", CommandGroup::View},
    CommandRow{"ToggleMinimap", "cmd-toggle-minimap", CommandGroup::View},
    CommandRow{"ToggleLineNumbers", "cmd-toggle-line-numbers", CommandGroup::View},
    CommandRow{"ToggleStatusBar", "cmd-toggle-status-bar", CommandGroup::View},
    CommandRow{"ToggleWhitespace", "cmd-toggle-whitespace", CommandGroup::View},
    CommandRow{"TogglePreview", "cmd-toggle-preview", CommandGroup::View},
    CommandRow{"ShowPreviewSource", "cmd-show-preview-source", CommandGroup::View},
    CommandRow{"ShowPreviewSplit", "cmd-show-preview-split", CommandGroup::View},
    CommandRow{"ShowPreviewOnly", "cmd-show-preview-only", CommandGroup::View},
    CommandRow{"ToggleReadOnly", "cmd-toggle-read-only", CommandGroup::View},
    CommandRow{"ToggleReadOnlyAll", "cmd-toggle-read-only-all", CommandGroup::View},
    CommandRow{"LspStart", "cmd-lsp-start", CommandGroup::View},
    CommandRow{"LspStop", "cmd-lsp-stop", CommandGroup::View},
    CommandRow{"LspRestart", "cmd-lsp-restart", CommandGroup::View},
    CommandRow{"LspNextProblem", "cmd-lsp-next-problem", CommandGroup::View},
    CommandRow{"LspPreviousProblem", "cmd-lsp-previous-problem", CommandGroup::View},
    CommandRow{"LspHover", "cmd-lsp-hover", CommandGroup::View},
    CommandRow{"LspComplete", "cmd-lsp-complete", CommandGroup::View},
    CommandRow{"LspCodeActions", "cmd-lsp-code-actions", CommandGroup::View},
    CommandRow{"LspRename", "cmd-lsp-rename", CommandGroup::View},
    CommandRow{"NextDifference", "cmd-next-difference", CommandGroup::View},
    CommandRow{"PreviousDifference", "cmd-previous-difference", CommandGroup::View},
    CommandRow{"DiffCopyToLeft", "cmd-diff-copy-to-left", CommandGroup::View},
    CommandRow{"DiffCopyToRight", "cmd-diff-copy-to-right", CommandGroup::View},
    CommandRow{"NextDiffFile", "cmd-next-diff-file", CommandGroup::View},
    CommandRow{"PreviousDiffFile", "cmd-previous-diff-file", CommandGroup::View},
    CommandRow{"ToggleDiffLayout", "cmd-toggle-diff-layout", CommandGroup::View},
    CommandRow{"GitShowChanges", "cmd-git-show-changes", CommandGroup::View},
    CommandRow{"GitShowAllChanges", "cmd-git-show-all-changes", CommandGroup::View},
    CommandRow{"GitToggleCombinedDiff", "cmd-git-toggle-combined-diff", CommandGroup::View},
    CommandRow{"ChangesShowDiff", "cmd-changes-show-diff", CommandGroup::View},
    CommandRow{"ChangesOpenSource", "cmd-changes-open-source", CommandGroup::View},
    CommandRow{"ChangesRollback", "cmd-changes-rollback", CommandGroup::View},
    CommandRow{"GitShowLog", "cmd-git-show-log", CommandGroup::View},
    CommandRow{"GitGoToRevision", "cmd-git-go-to-revision", CommandGroup::View},
    CommandRow{"GitRewordCommit", "cmd-git-reword-commit", CommandGroup::View},
    CommandRow{"GitGoToChildCommit", "cmd-git-go-to-child-commit", CommandGroup::View},
    CommandRow{"GitGoToParentCommit", "cmd-git-go-to-parent-commit", CommandGroup::View},
    CommandRow{"GitShowOutput", "cmd-git-show-output", CommandGroup::View},
    CommandRow{"GitGenerateCommitMessage", "cmd-git-generate-commit-message", CommandGroup::View},
    CommandRow{"GitClone", "cmd-git-clone", CommandGroup::View},
    CommandRow{"GitInit", "cmd-git-init", CommandGroup::View},
    CommandRow{"GitSwitchRepository", "cmd-git-switch-repository", CommandGroup::View},
    CommandRow{"GitAddRepository", "cmd-git-add-repository", CommandGroup::View},
    CommandRow{"GitSwitchWorktree", "cmd-git-switch-worktree", CommandGroup::View},
    CommandRow{"GitNewWorktree", "cmd-git-new-worktree", CommandGroup::View},
    CommandRow{"GitSwitchBranch", "cmd-git-switch-branch", CommandGroup::View},
    CommandRow{"GitNewBranch", "cmd-git-new-branch", CommandGroup::View},
    CommandRow{"GitFetch", "cmd-git-fetch", CommandGroup::View},
    CommandRow{"GitPull", "cmd-git-pull", CommandGroup::View},
    CommandRow{"GitPullRebase", "cmd-git-pull-rebase", CommandGroup::View},
    CommandRow{"GitPullFrom", "cmd-git-pull-from", CommandGroup::View},
    CommandRow{"GitPush", "cmd-git-push", CommandGroup::View},
    CommandRow{"GitPushTo", "cmd-git-push-to", CommandGroup::View},
    CommandRow{"GitSync", "cmd-git-sync", CommandGroup::View},
    CommandRow{"GitStash", "cmd-git-stash", CommandGroup::View},
    CommandRow{"GitStageAll", "cmd-git-stage-all", CommandGroup::View},
    CommandRow{"GitUnstageAll", "cmd-git-unstage-all", CommandGroup::View},
    CommandRow{"GitStageFile", "cmd-git-stage-file", CommandGroup::View},
    CommandRow{"GitFileHistory", "cmd-git-file-history", CommandGroup::View},
    CommandRow{"GitCompareWithBranch", "cmd-git-compare-with-branch", CommandGroup::View},
    CommandRow{"GitSelectionHistory", "cmd-git-selection-history", CommandGroup::View},
    CommandRow{"GitBlame", "cmd-git-blame", CommandGroup::View},
    CommandRow{"ShowCommit", "cmd-show-commit", CommandGroup::View},
    CommandRow{"GitRevertChange", "cmd-git-revert-change", CommandGroup::View},
    CommandRow{"ToggleTerminal", "cmd-toggle-terminal", CommandGroup::View},
    CommandRow{"ToggleTerminalPanel", "cmd-toggle-terminal-panel", CommandGroup::View},
    CommandRow{"ToggleOtherTerminalPanel", "cmd-toggle-other-terminal-panel", CommandGroup::View},
    CommandRow{"EnableTerminal", "cmd-enable-terminal", CommandGroup::View},
    CommandRow{"RunConfiguration", "cmd-run-configuration", CommandGroup::View},
    CommandRow{"RunCurrentFile", "cmd-run-current-file", CommandGroup::View},
    CommandRow{"SelectPythonInterpreter", "cmd-select-python-interpreter", CommandGroup::View},
    CommandRow{"StopConfiguration", "cmd-stop-configuration", CommandGroup::View},
    CommandRow{"EditRunConfigurations", "cmd-edit-run-configurations", CommandGroup::View},
    CommandRow{"SendHttpRequest", "cmd-send-http-request", CommandGroup::View},
    CommandRow{"CancelHttpRequest", "cmd-cancel-http-request", CommandGroup::View},
    CommandRow{"ClearTerminal", "cmd-clear-terminal", CommandGroup::View},
    CommandRow{"TerminalCopy", "cmd-terminal-copy", CommandGroup::View},
    CommandRow{"TerminalPaste", "cmd-terminal-paste", CommandGroup::View},
    CommandRow{"NewTerminal", "cmd-new-terminal", CommandGroup::View},
    CommandRow{"NewEditorTerminal", "cmd-new-editor-terminal", CommandGroup::View},
    CommandRow{"CloseTerminal", "cmd-close-terminal", CommandGroup::View},
    CommandRow{"NextTerminal", "cmd-next-terminal", CommandGroup::View},
    CommandRow{"PreviousTerminal", "cmd-previous-terminal", CommandGroup::View},
    CommandRow{"SplitTerminal", "cmd-split-terminal", CommandGroup::View},
    CommandRow{"MoveTerminalToGroup", "cmd-move-terminal-to-group", CommandGroup::View},
    CommandRow{"MoveTerminalToOtherDock", "cmd-move-terminal-to-other-dock", CommandGroup::View},
    CommandRow{"MoveTerminalToEditor", "cmd-move-terminal-to-editor", CommandGroup::View},
    CommandRow{"MoveTerminalToPanel", "cmd-move-terminal-to-panel", CommandGroup::View},
    CommandRow{"NextTerminalPane", "cmd-next-terminal-pane", CommandGroup::View},
    CommandRow{"PreviousTerminalPane", "cmd-previous-terminal-pane", CommandGroup::View},
    CommandRow{"FocusTerminal1", "cmd-terminal-1", CommandGroup::View},
    CommandRow{"FocusTerminal2", "cmd-terminal-2", CommandGroup::View},
    CommandRow{"FocusTerminal3", "cmd-terminal-3", CommandGroup::View},
    CommandRow{"FocusTerminal4", "cmd-terminal-4", CommandGroup::View},
    CommandRow{"FocusTerminal5", "cmd-terminal-5", CommandGroup::View},
    CommandRow{"FocusTerminal6", "cmd-terminal-6", CommandGroup::View},
    CommandRow{"FocusTerminal7", "cmd-terminal-7", CommandGroup::View},
    CommandRow{"FocusTerminal8", "cmd-terminal-8", CommandGroup::View},
    CommandRow{"FocusTerminal9", "cmd-terminal-9", CommandGroup::View},
    CommandRow{"FindInTerminal", "cmd-find-in-terminal", CommandGroup::View},
    CommandRow{"MaximizeTerminal", "cmd-maximize-terminal", CommandGroup::View},
    CommandRow{"ScrollTerminalTop", "cmd-scroll-terminal-top", CommandGroup::View},
    CommandRow{"ScrollTerminalBottom", "cmd-scroll-terminal-bottom", CommandGroup::View},
    CommandRow{"ToggleTerminalPosition", "cmd-toggle-terminal-position", CommandGroup::View},
    CommandRow{"InstallShellCommand", "cmd-install-shell-command", CommandGroup::General},
    CommandRow{"UninstallShellCommand", "cmd-uninstall-shell-command", CommandGroup::General},
    CommandRow{"RenameTerminal", "cmd-rename-terminal", CommandGroup::View},
    CommandRow{"PreviousCommand", "cmd-previous-command", CommandGroup::View},
    CommandRow{"NextCommand", "cmd-next-command", CommandGroup::View},
    CommandRow{"FoldOutput", "cmd-fold-output", CommandGroup::View},
    CommandRow{"UnfoldOutput", "cmd-unfold-output", CommandGroup::View},
    CommandRow{"NextError", "cmd-next-error", CommandGroup::View},
    CommandRow{"PreviousError", "cmd-previous-error", CommandGroup::View},
    CommandRow{"SendToTerminal", "cmd-send-to-terminal", CommandGroup::View},
}};

// A stretch of consecutive command ids with both ends included, so a single command is written
// with the same number twice, as in {0, 0}.
struct IdRun {
    std::uint16_t first;
    std::uint16_t last;
};

// The listing order as runs of ids; NewEditorTerminal (320) is left out on purpose.
constexpr IdRun order_runs[] = {
    {1, 8},     {0, 0},     {9, 15},    {185, 195}, {197, 216}, {16, 20},   {23, 23},
    {21, 22},   {24, 76},   {196, 196}, {77, 184},  {217, 250}, {303, 303}, {267, 302},
    {304, 315}, {319, 319}, {316, 318}, {340, 347}, {321, 339}, {348, 354}, {251, 266},
};

// One less than the number of commands, because exactly one is left out. Leaving out another
// command means changing this length, the runs and the static_assert together.
constexpr std::size_t order_length = command_count - 1;

// Expands the runs into a flat list. The first run, {1, 8}, fills places 0 to 7 with QuickOpen to
// GoForward; {0, 0} then puts ShowCommands at place 8, and {9, 15} goes on with Settings at place
// 9. Later, {16, 20}, {23, 23}, {21, 22} brings OpenProject in ahead of AddFolder although its id
// is higher.
constexpr std::array<CommandId, order_length> make_order()
{
    // The braces zero the array, so a place the runs did not reach would hold id 0 and not an
    // undefined value.
    std::array<CommandId, order_length> order{};
    // Runs on across the runs and is not checked against the length. As the function is evaluated
    // at compile time, runs that list too many ids write past the array and stop the build.
    std::size_t at = 0;
    for (IdRun run : order_runs) {
        for (std::uint16_t id = run.first; id <= run.last; ++id)
            order[at++] = static_cast<CommandId>(id);
    }
    return order;
}

// Static storage, because command_order hands out a span over this array. Making it constexpr also
// forces the expansion to happen during the build, where its bounds are checked.
constexpr std::array<CommandId, order_length> order_table = make_order();

// Inverts order_table, so that the place of a command is one array read instead of a search. With
// QuickOpen (1) at place 0 and ShowCommands (0) at place 8, positions[1] is 0 and positions[0] is
// 8.
constexpr std::array<std::int16_t, command_count> make_positions()
{
    std::array<std::int16_t, command_count> positions{};
    // Zero is a real place, the first one, so unlisted commands need a mark of their own. This is
    // why the element type is signed.
    positions.fill(-1);
    // If an id were listed twice, its later place would overwrite the earlier one here; the
    // static_assert below rules that out.
    for (std::size_t i = 0; i < order_table.size(); ++i)
        positions[static_cast<std::size_t>(order_table[i])] = static_cast<std::int16_t>(i);
    return positions;
}

constexpr std::array<std::int16_t, command_count> order_positions = make_positions();

// The check looks only for presence, yet it proves the stronger claim in its message. The order
// has command_count - 1 places and each of the command_count - 1 ids other than 320 must fill at
// least one, so none is left for a duplicate.
static_assert(
    [] {
        for (std::size_t id = 0; id < command_count; ++id) {
            // Fails in both directions: when a command is missing from the runs, and when 320 has
            // slipped into them.
            if ((order_positions[id] < 0) != (id == 320))
                return false;
        }
        return true;
    }(),
    "the command order lists every command but NewEditorTerminal exactly once");

// Read by casting CommandGroup to a number, so the entries have to stay in the order of the enum's
// values. A new group needs its entry at the matching place.
constexpr std::array<std::string_view, command_group_count> group_message_ids = {
    "cmd-group-general", "cmd-group-file", "cmd-group-edit",
    "cmd-group-find",    "cmd-group-tree", "cmd-group-view",
};

// Common entry for the lookups that treat an id outside the table as a mistake of the caller. An
// id that may be out of range, for example one cast from a plain number, belongs in
// command_variant_name or command_order_position, which answer it with an empty result.
const CommandRow& row_of(CommandId command)
{
    const auto index = static_cast<std::size_t>(command);
    QUORV_ASSERT(index < command_count, "a command id is below the command count");
    return command_rows[index];
}

// Compares two texts while folding only the letters A to Z. Bytes outside ASCII, such as those of
// an accented letter in UTF-8, have to match exactly, so the result does not depend on the locale.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b)
{
    // Capital and small ASCII letters lie 32 apart: G is 71 and g is 103.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    // The sizes have to be compared first. This form of std::equal takes no end for the second
    // text and would read past it if b were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Narrows the view from both ends and copies nothing, so the result points into the caller's text
// and lives no longer than it does. Text made only of blanks comes back empty.
std::string_view trim_ascii_blanks(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    // The emptiness test has to come before back() here as well, because the first loop may
    // already have used up the whole text.
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Builds the name that command_palette_name stores for a command: a fixed text for two commands,
// otherwise the English title without its trailing ellipsis. It returns an owned string, since the
// title is shortened and then kept in a table.
std::string palette_name_of(CommandId command)
{
    // These two name the tool they come from, which their titles leave out.
    if (command == CommandId::SendHttpRequest)
        return "Rest Client: Send Request";
    if (command == CommandId::SendToTerminal)
        return "Terminal: Run Selected Text";
    // The language is fixed to English whatever the interface uses, unlike command_title. A
    // palette name therefore stays the same when the user changes the language, and
    // command_by_palette_name can match against it.
    std::string title =
        i18n::format_localized_message(i18n::UiLanguage::English, command_message_id(command));
    // One character but several bytes, three in UTF-8, so the code below cuts by the size of this
    // text and not by one. Three plain dots at the end of a title are not matched and would stay.
    constexpr std::string_view ellipsis = "\u2026";
    if (title.ends_with(ellipsis))
        title.resize(title.size() - ellipsis.size());
    return title;
}

} // namespace

// Gives an empty view for an id outside the table where row_of would assert. command_config_name
// passes that empty answer on, so both can be called with an unchecked number. Otherwise the view
// points at a string literal and stays valid for the whole run.
std::string_view command_variant_name(CommandId command)
{
    const auto index = static_cast<std::size_t>(command);
    return index < command_count ? command_rows[index].variant : std::string_view();
}

// Derives the config spelling by lowering the first letter only, so GoToLine becomes goToLine and
// the inner capitals survive. command_by_config_name undoes exactly this step, so the two have to
// change together.
std::string command_config_name(CommandId command)
{
    std::string name(command_variant_name(command));
    // The name is empty for an id outside the table, so the length is tested before the first
    // letter is read.
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char>(name[0] + 32);
    return name;
}

// The key and not the text to show. palette_name_of formats it in English, while command_title
// looks it up through a cache.
std::string_view command_message_id(CommandId command)
{
    return row_of(command).message_id;
}

// Returns the localised title, including any category before a colon and any ellipsis at the end.
// command_menu_label can take off the category, and command_palette_name is the English
// counterpart for searching.
std::string_view command_title(CommandId command)
{
    // One cache per command: the slots are filled once per language and then only read.
    static std::array<i18n::MessageCache, command_count> caches;
    // The same number picks the cache and the row. A slot must stay tied to one message, or a
    // command could be given text cached for another.
    const auto index = static_cast<std::size_t>(command);
    return i18n::get_localized_message(caches[index], row_of(command).message_id);
}

// Takes the group from the row itself, so the place of a command in the listing order says nothing
// certain about its group.
CommandGroup command_group(CommandId command)
{
    return row_of(command).group;
}

// Works like command_title, with a separate set of caches, because group numbers start from zero
// as well and would collide with the slots of the first commands.
std::string_view command_group_title(CommandGroup group)
{
    static std::array<i18n::MessageCache, command_group_count> caches;
    const auto index = static_cast<std::size_t>(group);
    // Both arrays below have command_group_count entries, so this one check covers the two reads.
    QUORV_ASSERT(index < command_group_count, "a command group is below the group count");
    return i18n::get_localized_message(caches[index], group_message_ids[index]);
}

// The span covers static storage, so callers may keep it. It has one entry fewer than there are
// commands: code that needs NewEditorTerminal too has to count through the ids instead.
std::span<const CommandId> command_order()
{
    return order_table;
}

// The inverse of command_order: for a listed command, command_order()[position] is that command
// again. The answer is empty for an id outside the table and for NewEditorTerminal, so callers
// that sort by position need a rule for a command without one.
std::optional<std::size_t> command_order_position(CommandId command)
{
    const auto index = static_cast<std::size_t>(command);
    // The range test stands first so that the array is not read with an index beyond its end.
    if (index >= command_count || order_positions[index] < 0)
        return std::nullopt;
    return static_cast<std::size_t>(order_positions[index]);
}

// Finds the command whose variant equals the name once the first letter is raised: goToLine finds
// GoToLine, whereas GoToLine and gotoline find nothing. It is a linear search that compares
// against the table directly and builds no strings.
std::optional<CommandId> command_by_config_name(std::string_view name)
{
    // Insisting on a small first letter leaves one accepted spelling per command. It also makes
    // the subtraction of 32 below a true change from small to capital.
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return std::nullopt;
    // Walking order_table and not the rows leaves NewEditorTerminal out: command_config_name gives
    // newEditorTerminal for it, but that name is not found here.
    for (CommandId command : order_table) {
        std::string_view variant = command_rows[static_cast<std::size_t>(command)].variant;
        // Equal sizes and a name that is not empty mean variant[0] exists. For goToLine, g is 103
        // and 103 - 32 is 71, the code of G; the remaining letters are compared exactly.
        if (variant.size() == name.size() && variant[0] == name[0] - 32 &&
            variant.substr(1) == name.substr(1))
            return command;
    }
    return std::nullopt;
}

// Splits a title at its first colon, whether the ASCII one or the full-width one used in Chinese
// and Japanese text. For "Git: Push" the colon is at 3, so the parts are "Git" and " Push" with
// the blank kept. Later colons stay in the second part, and a colon at the very end leaves that
// part empty. Both parts are views into the title passed in, so that text has to outlive them.
std::optional<TitleParts> title_after_category(std::string_view title)
{
    // Takes three bytes in UTF-8, which is why the cut below skips its size and not a single byte.
    constexpr std::string_view wide_colon = "\uFF1A";
    const std::size_t narrow = title.find(':');
    const std::size_t wide = title.find(wide_colon);
    if (narrow == std::string_view::npos && wide == std::string_view::npos)
        return std::nullopt;
    // The return above has ruled out that both colons are missing, so with no wide one the narrow
    // one must exist. When both occur, the earlier one ends the category, and the other is
    // ordinary text.
    if (wide == std::string_view::npos || (narrow != std::string_view::npos && narrow < wide))
        return TitleParts{title.substr(0, narrow), title.substr(narrow + 1)};
    // Reached only when a wide colon exists and no narrow one precedes it. With the wide colon at
    // byte 3, the second part starts at byte 6 in UTF-8.
    return TitleParts{title.substr(0, wide), title.substr(wide + wide_colon.size())};
}

// Shortens a title for a place where its category is already plain: "Git: Push" becomes "Push",
// and a title without a colon comes back whole. The result is a view into the argument, so a
// temporary string passed in must not be gone before the label is used.
std::string_view command_menu_label(std::string_view title)
{
    std::optional<TitleParts> parts = title_after_category(title);
    if (!parts)
        return title;
    // The split keeps the blank that follows an ASCII colon, so it is dropped here. Blanks at the
    // end are left alone, and a title with nothing after its colon gives an empty label.
    std::string_view after = parts->after;
    while (!after.empty() && (after.front() == ' ' || after.front() == '\t'))
        after.remove_prefix(1);
    return after;
}

// Gives the English name that command_by_palette_name searches for. The first call formats the
// names of all commands, so it costs more than later ones, which only read. The view points into a
// static string and stays valid after the call.
std::string_view command_palette_name(CommandId command)
{
    // Built once, on first use, from the English bundle; read-only afterwards.
    static const std::array<std::string, command_count> names = [] {
        // Filled for each id, NewEditorTerminal included, so that command has a palette name even
        // though the search by palette name passes it over.
        std::array<std::string, command_count> built;
        for (std::size_t id = 0; id < command_count; ++id)
            built[id] = palette_name_of(static_cast<CommandId>(id));
        return built;
    }();
    const auto index = static_cast<std::size_t>(command);
    QUORV_ASSERT(index < command_count, "a command id is below the command count");
    return names[index];
}

// Breaks the CamelCase variant into words: GoToLine becomes "Go To Line" and FocusTab1 becomes
// "Focus Tab 1". Letters keep their case. As the text comes from the variant and not from a
// message, it is the same in every interface language.
std::string_view command_variant_words(CommandId command)
{
    // Built once, on first use; read-only afterwards.
    static const std::array<std::string, command_count> words = [] {
        std::array<std::string, command_count> built;
        const auto lower = [](char c) {
            return c >= 'a' && c <= 'z';
        };
        const auto upper = [](char c) {
            return c >= 'A' && c <= 'Z';
        };
        const auto digit = [](char c) {
            return c >= '0' && c <= '9';
        };
        for (std::size_t id = 0; id < command_count; ++id) {
            const std::string_view variant = command_variant_name(static_cast<CommandId>(id));
            // A reference into the finished array, so the characters are appended in place and
            // nothing has to be copied back.
            std::string& out = built[id];
            for (std::size_t i = 0; i < variant.size(); ++i) {
                const char c = variant[i];
                // A blank stands in for the character before the first one. It is neither a letter
                // nor a digit, so no space is put in front of the name.
                const char before = i > 0 ? variant[i - 1] : ' ';
                // A capital opens a word after a small letter or a digit, and a digit opens one
                // after anything but another digit. In MarkdownHeading1 the H follows n and the 1
                // follows g, which gives "Markdown Heading 1". Capitals in a row stay together, as
                // do the digits of a longer number.
                const bool starts_word = (upper(c) && (lower(before) || digit(before))) ||
                                         (digit(c) && !digit(before) && before != ' ');
                if (starts_word)
                    out.push_back(' ');
                out.push_back(c);
            }
        }
        return built;
    }();
    const auto index = static_cast<std::size_t>(command);
    QUORV_ASSERT(index < command_count, "a command id is below the command count");
    return words[index];
}

// Resolves a typed palette name, ignoring blanks around it and the case of ASCII letters: "
// terminal: run selected text " finds SendToTerminal. The match covers the whole name, so a prefix
// is not enough, and the translated title is not tried.
std::optional<CommandId> command_by_palette_name(std::string_view name)
{
    name = trim_ascii_blanks(name);
    // The listing order also settles ties: if two commands had the same English name, the one
    // listed earlier would be returned. NewEditorTerminal is not in the list and so is not found.
    for (CommandId command : order_table) {
        // The first comparison may trigger the building of the whole name table; the following
        // ones only read from it.
        if (ascii_equal_ignoring_case(command_palette_name(command), name))
            return command;
    }
    return std::nullopt;
}

} // namespace quorv::app
