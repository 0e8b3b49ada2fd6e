## Git messages

## Running Git and file diffs
git-diff-too-large = “{ $name }”太大，不显示差异
git-file-outside-repository = 文件不在 Git 仓库中
git-not-a-repository = 当前文件夹不是 Git 仓库
git-run-failed = Git 运行失败
git-run-spawn-failed = 无法运行 Git（{ $error }）
git-run-stopped = git { $error }
git-trust-config-unreadable = 无法读取仓库的配置
git-trust-required = 此仓库会在 Git 操作时自动运行程序（{ $commands }）。请先信任此仓库
git-list-separator = { "、" }
git-output-exit-code = 退出码：{ $code }
git-output-no-exit-code = 没有退出码
git-unavailable-not-installed = 未找到 Git。请安装 Git，或在设置中指定 Git 程序
git-unavailable-not-found = 找不到配置的 Git 程序“{ $program }”。请检查设置中的 Git 程序
git-unusable = 无法使用 Git：{ $error }
git-no-remote = 未配置远程仓库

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

## Menu and choice labels
git-branch-checkout = 检出
git-branch-checkout-new-worktree = 在新工作树中检出
git-branch-compare-with-current = 与当前分支比较
git-branch-copy-name = 复制分支名
git-branch-delete = 删除分支
git-branch-merge-into-current = 合并到当前分支
git-branch-new-from = 从此分支新建分支…
git-branch-rebase-current-onto = 将当前分支变基到此分支
git-branch-rename = 重命名分支…
git-commit-button = 提交
git-copy-web-link = 复制网页链接
git-location-forget = 从列表中移除
git-location-new-window = 在新窗口中打开
git-location-prune = 清理失效的工作树
git-location-remove = 移除工作树…
git-location-this-window = 在此窗口中打开
git-open-in-browser = 在浏览器中打开
git-operation-abort = 中止
git-rebase-drop = 丢弃
git-rebase-edit = 编辑
git-rebase-fixup = 修正
git-rebase-pick = 选取
git-rebase-reword = 改写说明
git-rebase-squash = 压缩
git-remote-add = 添加远程…
git-remote-edit = 更改 URL…
git-remote-remove = 移除
git-stash-apply = 应用
git-stash-drop = 丢弃
git-stash-drop-all = 丢弃所有储藏
git-stash-pop = 弹出
git-tag-copy-name = 复制标签名
git-tag-delete = 删除标签
git-tag-delete-remote = 从远程删除
git-tag-new-branch = 从此标签新建分支…
git-tag-push = 推送到远程

## Commit history card
git-history-card-time = { $relative }（{ $absolute }）
git-history-card-byline = { "，" }{ $time }
git-history-card-files = { $count } 个文件
git-history-card-added = +{ $count }
git-history-card-removed = −{ $count }
git-history-card-failed = 无法读取变更的文件
git-log-details-loading-files = 正在加载变更的文件…
git-read-file-failed = 无法读取“{ $name }”：{ $error }
git-disk-conflict-took-disk = 已采用“{ $name }”在磁盘上的版本；撤销可恢复你的更改
git-disk-conflict-took-disk-key = 已采用“{ $name }”在磁盘上的版本；按 { $key } 可恢复你的更改
git-disk-conflict-reloaded = 已从磁盘重新加载“{ $name }”
