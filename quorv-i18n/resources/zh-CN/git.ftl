## Git messages

## Running Git and file diffs
git-diff-too-large = “{ $name }”太大，不显示差异
git-file-outside-repository = 文件不在 Git 仓库中
git-not-a-repository = 当前文件夹不是 Git 仓库
git-run-failed = Git 运行失败
git-run-spawn-failed = 无法运行 Git（{ $error }）

## Diff tab titles
git-diff-title = { $name } 的差异
git-diff-title-changes = { $name }（工作区）
git-diff-title-staged = { $name }（暂存区）

## Merge conflicts in the editor
git-conflict-accept-current = 采用当前更改
git-conflict-accept-incoming = 采用传入更改
git-conflict-accept-both = 保留双方更改
git-merge-compare = 比较
git-merge-side-current = 当前更改
git-merge-side-base = 共同祖先
git-merge-side-incoming = 传入更改
