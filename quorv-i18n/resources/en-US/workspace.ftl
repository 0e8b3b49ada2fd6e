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
workspace-disk-conflicts = Unsaved changes were restored, but the file changed on disk since: { $names }
workspace-backup-locked = Another window of the editor keeps the unsaved changes of this folder, so this window doesn’t back them up
workspace-backup-failed = Couldn’t back up unsaved changes: { $error }
workspace-deleted-on-disk = “{ $name }” was deleted on disk, so it wasn’t saved automatically
workspace-auto-save-failed = Couldn’t save “{ $name }” automatically: { $error }
workspace-save-prompt-title = Save the changes before closing?
workspace-save-prompt-detail = These files have unsaved changes: { $names }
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
workspace-save-as-admin = Retry as Administrator…
history-unavailable = Cannot read or write local history. Check permissions and free space.
workspace-group-count = { $name } +{ $count }
