## Git messages

## Running Git and file diffs
git-diff-too-large = “{ $name }” is too large; no diff is shown
git-file-outside-repository = File isn’t in a Git repository
git-not-a-repository = The current folder isn’t a Git repository
git-run-failed = Git failed
git-run-spawn-failed = Couldn’t run Git ({ $error })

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
