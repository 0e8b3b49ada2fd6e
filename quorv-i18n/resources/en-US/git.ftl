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
