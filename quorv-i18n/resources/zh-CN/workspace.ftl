## Workspace messages

## Remote connections
workspace-remote-error-lost = 连接已断开
workspace-remote-error-not-connected = 未连接到主机

## Text decoding
workspace-search-escapes-not-encoding = Unicode 转义不是一种字符编码
workspace-search-decoded-too-large = 解码后的数据块过大
workspace-search-file-ended-early = 文件在读取完成之前就结束了

## Sessions, recent lists, watching and projects
workspace-add-folder-skipped = 以下文件夹已不可用，未能恢复：{ $names }
workspace-recent-clear = 清除
workspace-watch-limit = “{ $name }”中的文件夹过多，无法实时监视，将在你返回窗口时更新；请在发行版中调高 fs.inotify.max_user_watches
workspace-project-saved = 已保存项目“{ $name }”

## Project files and where folders open
workspace-project-file-opened = “{ $name }”是项目文件
workspace-notice-open-project = 打开项目
workspace-open-folder-where = 要在哪里打开“{ $name }”？
workspace-open-folder-where-detail = 此窗口已打开“{ $current }”。
workspace-open-folder-this-window = 此窗口
workspace-open-folder-new-window = 新窗口
workspace-open-folder-attach = 添加到项目
workspace-font-missing-item = { $key }“{ $name }”
workspace-font-missing = 以下配置的字体不可用，已改用默认字体：{ $fonts }

workspace-restoring-tabs = 正在恢复标签页…

workspace-quoted-name = “{ $name }”
workspace-disk-conflicts = 已恢复未保存的更改，但这些文件在磁盘上已被修改：{ $names }
workspace-backup-locked = 编辑器的另一个窗口正在保管此文件夹的未保存更改，因此此窗口不会备份它们
workspace-backup-failed = 无法备份未保存的更改：{ $error }
workspace-deleted-on-disk = “{ $name }”已在磁盘上被删除，因此未自动保存
workspace-auto-save-failed = 无法自动保存“{ $name }”：{ $error }
workspace-save-prompt-title = 关闭前保存更改吗？
workspace-save-prompt-detail = 以下文件有未保存的更改：{ $names }
workspace-save-prompt-save = 保存
workspace-save-prompt-dont-save = 不保存
workspace-stdin-read-failed = 无法读取标准输入：{ $error }
workspace-stdin-truncated = 只读取了标准输入的前 { $size } MB
workspace-stdin-title = 标准输入
workspace-breadcrumb-more = 更多…
workspace-breadcrumb-empty = 空
workspace-breadcrumb-read-failed = 无法读取此文件夹
workspace-goto-title = 转到行
workspace-goto-placeholder = 行:列
workspace-goto-total = 共 { $count } 行
workspace-stash-title = 储藏更改
workspace-stash-placeholder = 消息（可选）
workspace-stash-hint = 包括未跟踪的文件 · { common-key-enter } 储藏
workspace-tag-title = 新建标签
workspace-tag-placeholder = 标签名称
workspace-tag-hint = 基于 { $commit } · { common-key-enter } 创建
workspace-rename-branch-title = 重命名分支
workspace-rename-branch-placeholder = 分支名称
workspace-rename-branch-hint = { common-key-enter } 重命名
workspace-saved = 已保存 { $name }
workspace-save-conflict = 无法保存“{ $name }”：文件已被其他应用更改，请先选择要保留的版本
workspace-save-failed = 无法保存“{ $name }”：{ $error }
workspace-save-as-admin = 以管理员身份重试…
history-unavailable = 无法读写本地历史记录。请检查权限和可用空间。
workspace-group-count = { $name } +{ $count }
