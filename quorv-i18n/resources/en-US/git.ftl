## Git messages

## Running Git and file diffs
git-diff-too-large = “{ $name }” is too large; no diff is shown
git-file-outside-repository = File isn’t in a Git repository
git-not-a-repository = The current folder isn’t a Git repository
git-run-failed = Git failed
git-run-spawn-failed = Couldn’t run Git ({ $error })
git-run-stopped = git { $error }
git-trust-config-unreadable = Couldn’t read the repository’s configuration
git-trust-required = This repository runs programs automatically during Git operations ({ $commands }). Trust the repository first
git-list-separator = { ", " }
git-output-exit-code = Exit code: { $code }
git-output-no-exit-code = No exit code
git-unavailable-not-installed = Git not found. Install Git, or set the Git program in Settings
git-unavailable-not-found = The configured Git program “{ $program }” was not found. Check the Git program in Settings
git-unusable = Can’t use Git: { $error }
git-no-remote = No remote is configured

## Diff tab titles
git-diff-title = Diff of { $name }
git-diff-title-changes = { $name } (Working Tree)
git-diff-title-staged = { $name } (Staged)

## Merge conflicts in the editor
git-conflict-accept-current = Accept Current
git-conflict-accept-incoming = Accept Incoming
git-conflict-accept-both = Accept Both
git-merge-compare = Compare
git-merge-side-current = Current Change
git-merge-side-base = Common Ancestor
git-merge-side-incoming = Incoming Change

## Menu and choice labels
git-branch-checkout = Check Out
git-branch-checkout-new-worktree = Check Out in New Worktree
git-branch-compare-with-current = Compare with Current Branch
git-branch-copy-name = Copy Branch Name
git-branch-delete = Delete Branch
git-branch-merge-into-current = Merge into Current Branch
git-branch-new-from = New Branch from This Branch…
git-branch-rebase-current-onto = Rebase Current Branch onto This Branch
git-branch-rename = Rename Branch…
git-commit-button = Commit
git-copy-web-link = Copy Web Link
git-location-forget = Remove from List
git-location-new-window = Open in New Window
git-location-prune = Prune Stale Worktrees
git-location-remove = Remove Worktree…
git-location-this-window = Open in This Window
git-open-in-browser = Open in Browser
git-operation-abort = Abort
git-rebase-drop = Drop
git-rebase-edit = Edit
git-rebase-fixup = Fixup
git-rebase-pick = Pick
git-rebase-reword = Reword
git-rebase-squash = Squash
git-remote-add = Add Remote…
git-remote-edit = Change URL…
git-remote-remove = Remove
git-stash-apply = Apply
git-stash-drop = Drop
git-stash-drop-all = Drop All Stashes
git-stash-pop = Pop
git-tag-copy-name = Copy Tag Name
git-tag-delete = Delete Tag
git-tag-delete-remote = Delete from Remote
git-tag-new-branch = New Branch from This Tag…
git-tag-push = Push to Remote

## Commit history card
git-history-card-time = { $relative } ({ $absolute })
git-history-card-byline = { ", " }{ $time }
git-history-card-files = { $count ->
    [one] { $count } file
   *[other] { $count } files
}
git-history-card-added = +{ $count }
git-history-card-removed = −{ $count }
git-history-card-failed = Couldn’t read the changed files
git-log-details-loading-files = Loading changed files…
git-read-file-failed = Couldn’t read “{ $name }”: { $error }
git-disk-conflict-took-disk = Took the version on disk of “{ $name }”; Undo brings your changes back
git-disk-conflict-took-disk-key = Took the version on disk of “{ $name }”; { $key } brings your changes back
git-disk-conflict-reloaded = Reloaded “{ $name }” from disk
