## Workspace messages

## Remote connections
workspace-remote-error-lost = the connection was lost
workspace-remote-error-not-connected = not connected to the host

## Text decoding
workspace-search-escapes-not-encoding = Unicode escapes are not a character encoding
workspace-search-decoded-too-large = decoded block is too large
workspace-search-file-ended-early = The file ended before all of it could be read

## Sessions, recent lists, watching and projects
workspace-add-folder-skipped = These folders are no longer available and were not restored: { $names }
workspace-recent-clear = Clear
workspace-watch-limit = “{ $name }” has too many folders to watch live and updates when you return to the window; raise fs.inotify.max_user_watches in the distribution
workspace-project-saved = Saved project “{ $name }”

## Project files and where folders open
workspace-project-file-opened = “{ $name }” is a project file
workspace-notice-open-project = Open Project
workspace-open-folder-where = Where do you want to open “{ $name }”?
workspace-open-folder-where-detail = This window has “{ $current }” open.
workspace-open-folder-this-window = This Window
workspace-open-folder-new-window = New Window
workspace-open-folder-attach = Add to Project
workspace-font-missing-item = { $key } “{ $name }”
workspace-font-missing = These configured fonts aren’t available, so the default font is used: { $fonts }

workspace-restoring-tabs = Restoring tabs…

workspace-quoted-name = “{ $name }”
workspace-disk-conflicts = { $names } changed on disk and conflict with unsaved changes; switch to each tab to choose which version to keep
workspace-backup-locked = Another window of the editor keeps the unsaved changes of this folder, so this window doesn’t back them up
workspace-backup-failed = Couldn’t back up unsaved changes: { $error }
workspace-deleted-on-disk = “{ $name }” was deleted on disk, so it wasn’t saved automatically
workspace-reopen-tab-none = No closed tabs to reopen
workspace-auto-save-failed = Couldn’t save “{ $name }” automatically: { $error }
workspace-save-prompt-title = Save the changes before closing?
workspace-save-prompt-detail =
    { $count ->
        [one] This file has unsaved changes: { $names }
       *[other] These files have unsaved changes: { $names }
    }
workspace-save-prompt-save = Save
workspace-save-prompt-dont-save = Don’t Save
workspace-stdin-read-failed = Couldn’t read standard input: { $error }
workspace-stdin-truncated = Only the first { $size } MB of standard input was read
workspace-stdin-title = Standard input
workspace-breadcrumb-more = More…
workspace-breadcrumb-empty = Empty
workspace-breadcrumb-read-failed = Couldn’t read this folder
workspace-goto-title = Go to Line
workspace-goto-placeholder = line:column
workspace-goto-total = { $count ->
    [one] { $count } line
   *[other] { $count } lines
}
workspace-stash-title = Stash Changes
workspace-stash-placeholder = Message (optional)
workspace-stash-hint = Includes untracked files · { common-key-enter } Stash
workspace-tag-title = New Tag
workspace-tag-placeholder = Tag name
workspace-tag-hint = From { $commit } · { common-key-enter } Create
workspace-rename-branch-title = Rename Branch
workspace-rename-branch-placeholder = Branch name
workspace-rename-branch-hint = { common-key-enter } Rename
workspace-saved = Saved { $name }
workspace-save-conflict = Couldn’t save “{ $name }”: the file was changed by another app; choose which version to keep first
workspace-save-failed = Couldn’t save “{ $name }”: { $error }
workspace-save-admin = Retry as Administrator…
history-unavailable = Cannot read or write local history. Check permissions and free space.
workspace-save-as-title = Save As
workspace-save-as-placeholder = Path of the file
workspace-save-as-hint = Enter saves; a relative path starts at the file’s folder
workspace-save-as-dirty-elsewhere = Couldn’t save as “{ $name }”: that file has unsaved changes in another tab
workspace-open-path-title = Open
workspace-open-path-placeholder = Path of the file or folder
workspace-open-path-hint = Enter opens; a new name makes a new file
workspace-picker-unavailable = No file chooser is available. Install xdg-desktop-portal with a backend for your desktop, such as xdg-desktop-portal-gtk, or drag files into the window to open them
workspace-picker-failed = Couldn’t open the file chooser: { $error }
workspace-picker-recent-files-placeholder = Filter recent files…
workspace-picker-no-recent-files = No recently opened files
workspace-picker-no-matching-recent-files = No matching recent files
workspace-reopen-dirty = There are unsaved changes; save or undo them before reopening
workspace-desktop-open-missing = Couldn’t start the default application: xdg-open is not installed
history-empty = No local history yet. Keeps up to 30 versions for 30 days for local text files up to 2 MiB.
history-changed = Document changed. Choose a version again.
history-compare = Compare with Current and Restore Hunks
history-restore = Restore in Editor (Undoable)
history-pair = Compare with Another Version…
workspace-group-count = { $name } +{ $count }

## Overlay picker
workspace-aux-move-bottom = Move to Bottom Panel
workspace-aux-move-right = Move to Right Panel
workspace-no-open-file = No file is open
workspace-outline-move-sidebar = Return Below File Tree
workspace-picker-commands = { $count ->
    [one] { $count } command
   *[other] { $count } commands
}
workspace-picker-files = { $count ->
    [one] { $count } file
   *[other] { $count } files
}
workspace-picker-files-matched = { $matched } / { $total } files
workspace-picker-folder-empty = No files in this folder
workspace-picker-goto-hint = Type a line number, optionally with a column or range
workspace-picker-goto-last-line = Go to line { $line } from the end
workspace-picker-goto-line = Go to line { $line }
workspace-picker-goto-line-column = Go to line { $line }, column { $column }
workspace-picker-goto-range = Select from { $start } to { $end }
workspace-picker-group-all = All
workspace-picker-group-recent = Recent
workspace-picker-hint-close = Close
workspace-picker-hint-open = Open
workspace-picker-hint-run = Run
workspace-picker-hint-select = Navigate
workspace-picker-indexing = Indexing files…
workspace-picker-no-folder = Type the full path of a file to open it, or type > to search commands
workspace-picker-no-matching-commands = No matching commands
workspace-picker-no-matching-files = No matching files. Ignored files are listed only after you open them in this window.
workspace-picker-no-matching-symbols = No matching symbols
workspace-picker-no-symbols = No symbols found in this file
workspace-picker-place-line = line { $line }
workspace-picker-place-line-column = line { $line }, column { $column }
workspace-picker-placeholder = Search files by name…
workspace-picker-recently-opened = Recently opened
workspace-picker-recently-used = Recently used
workspace-picker-symbols = { $count ->
    [one] { $count } symbol
   *[other] { $count } symbols
}
workspace-picker-symbols-too-large = File too large to list symbols
workspace-picker-unlisted = The remote host couldn’t list its files; reopen this panel to retry
workspace-recent-more = More…
workspace-remote-disconnect = Disconnect from SSH Host
workspace-remote-menu = Connect to SSH Host…
workspace-remote-other = Other Host…
workspace-tree-tool-refresh = Refresh

## Status bar
workspace-status-selections-chars = { $count } selections ({ $chars } characters)
workspace-status-selections = { $count } selections
workspace-status-position-selected = { $position } ({ $count ->
    [one] { $count } character
   *[other] { $count } characters
} selected)
workspace-status-position-lines = { $position } ({ $count } characters, { $lines } lines selected)
workspace-status-spaces = Spaces: { $size }
workspace-status-readonly = Read-Only
workspace-status-large-file = Large File
workspace-tip-close-tab = Close Tab
workspace-find-placeholder = Find
workspace-find-replace-placeholder = Replace
workspace-find-count =
    { $count ->
        [one] { $count }{ $more } result
       *[other] { $count }{ $more } results
    }
workspace-find-no-results = No results
workspace-find-searching = Searching…
workspace-find-regex-invalid = Invalid regex
workspace-find-toggle-replace = Toggle replace
workspace-find-match-case = Match case
workspace-find-whole-word = Match whole word
workspace-find-use-regex = Use regular expression
workspace-find-previous = Previous match
workspace-find-next = Next match
workspace-find-filter-lines = Show only matching lines
workspace-find-close = Close
workspace-find-replace = Replace
workspace-find-replace-all = Replace all
workspace-reloaded = Reloaded from disk: { $names }
workspace-reloaded-from-disk = Reloaded from disk
workspace-list-separator = { ", " }
workspace-reopen-failed = Couldn’t reopen: { $error }
workspace-reopen-lossy = Some bytes are not valid { $encoding } and show as replacement characters
workspace-reopen-confirm = Discard changes and reopen with a different encoding?
workspace-reopen-confirm-detail = All unsaved changes will be lost.
workspace-reopen-discard = Discard Changes and Reopen
