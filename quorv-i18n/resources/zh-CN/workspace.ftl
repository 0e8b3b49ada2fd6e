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
workspace-disk-conflicts = { $names } 在磁盘上已被修改，与未保存的更改冲突；请切换到各个标签页选择要保留的版本
workspace-backup-locked = 编辑器的另一个窗口正在保管此文件夹的未保存更改，因此此窗口不会备份它们
workspace-backup-failed = 无法备份未保存的更改：{ $error }
workspace-deleted-on-disk = “{ $name }”已在磁盘上被删除，因此未自动保存
workspace-reopen-tab-none = 没有可重新打开的已关闭标签页
workspace-auto-save-failed = 无法自动保存“{ $name }”：{ $error }
workspace-save-prompt-title = 关闭前保存更改吗？
workspace-save-prompt-detail =
    { $count ->
       *[other] 以下文件有未保存的更改：{ $names }
    }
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
workspace-save-admin = 以管理员身份重试…
history-unavailable = 无法读写本地历史记录。请检查权限和可用空间。
workspace-save-as-title = 另存为
workspace-save-as-placeholder = 文件路径
workspace-save-as-hint = 按 Enter 保存；相对路径从文件所在文件夹算起
workspace-save-as-dirty-elsewhere = 无法另存为“{ $name }”：该文件在另一个标签页中有未保存的更改
workspace-open-path-title = 打开
workspace-open-path-placeholder = 文件或文件夹的路径
workspace-open-path-hint = 按 Enter 打开；输入新名称会新建文件
workspace-picker-unavailable = 没有可用的文件选择器。请安装 xdg-desktop-portal 及适合你桌面的后端（例如 xdg-desktop-portal-gtk），或把文件拖进窗口来打开
workspace-picker-failed = 无法打开文件选择器：{ $error }
workspace-picker-recent-files-placeholder = 筛选最近的文件…
workspace-picker-no-recent-files = 没有最近打开的文件
workspace-picker-no-matching-recent-files = 没有匹配的最近文件
workspace-reopen-dirty = 有未保存的更改；请先保存或撤销再重新打开
workspace-desktop-open-missing = 无法启动默认应用：未安装 xdg-open
history-empty = 尚无本地历史记录。本地文本文件（最大 2 MiB）最多保留 30 个版本，保存 30 天。
history-changed = 文档已更改。请重新选择版本。
history-compare = 与当前内容比较并恢复差异块
history-restore = 在编辑器中恢复（可撤销）
history-pair = 与另一个版本比较…
workspace-group-count = { $name } +{ $count }

## Overlay picker
workspace-aux-move-bottom = 移到底部面板
workspace-aux-move-right = 移到右侧面板
workspace-no-open-file = 没有打开的文件
workspace-outline-move-sidebar = 移回文件树下方
workspace-picker-commands = { $count } 个命令
workspace-picker-files = { $count } 个文件
workspace-picker-files-matched = { $matched } / { $total } 个文件
workspace-picker-folder-empty = 此文件夹中没有文件
workspace-picker-goto-hint = 输入行号，可附带列号或范围
workspace-picker-goto-last-line = 转到倒数第 { $line } 行
workspace-picker-goto-line = 转到第 { $line } 行
workspace-picker-goto-line-column = 转到第 { $line } 行，第 { $column } 列
workspace-picker-goto-range = 选择从 { $start } 到 { $end }
workspace-picker-group-all = 全部
workspace-picker-group-recent = 最近
workspace-picker-hint-close = 关闭
workspace-picker-hint-open = 打开
workspace-picker-hint-run = 运行
workspace-picker-hint-select = 选择
workspace-picker-indexing = 正在索引文件…
workspace-picker-no-folder = 输入文件的完整路径即可打开，或输入 > 搜索命令
workspace-picker-no-matching-commands = 没有匹配的命令
workspace-picker-no-matching-files = 没有匹配的文件。被忽略的文件只有在此窗口中打开过之后才会列出。
workspace-picker-no-matching-symbols = 没有匹配的符号
workspace-picker-no-symbols = 此文件中没有找到符号
workspace-picker-place-line = 第 { $line } 行
workspace-picker-place-line-column = 第 { $line } 行，第 { $column } 列
workspace-picker-placeholder = 按名称搜索文件…
workspace-picker-recently-opened = 最近打开
workspace-picker-recently-used = 最近使用
workspace-picker-symbols = { $count } 个符号
workspace-picker-symbols-too-large = 文件过大，无法列出符号
workspace-picker-unlisted = 远程主机无法列出其文件；重新打开此面板以重试
workspace-recent-more = 更多…
workspace-remote-disconnect = 断开 SSH 主机
workspace-remote-menu = 连接到 SSH 主机…
workspace-remote-other = 其他主机…
workspace-tree-tool-refresh = 刷新

## Status bar
workspace-status-selections-chars = { $count } 个选区（{ $chars } 个字符）
workspace-status-selections = { $count } 个选区
workspace-status-position-selected = { $position }（已选择 { $count } 个字符）
workspace-status-position-lines = { $position }（已选择 { $count } 个字符，{ $lines } 行）
workspace-status-spaces = 空格: { $size }
workspace-status-readonly = 只读
workspace-status-large-file = 大文件
workspace-tip-close-tab = 关闭标签页
workspace-find-placeholder = 查找
workspace-find-replace-placeholder = 替换
workspace-find-count = { $count }{ $more } 个结果
workspace-find-no-results = 无结果
workspace-find-searching = 正在搜索…
workspace-find-regex-invalid = 正则表达式无效
workspace-find-toggle-replace = 切换替换
workspace-find-match-case = 区分大小写
workspace-find-whole-word = 全字匹配
workspace-find-use-regex = 使用正则表达式
workspace-find-previous = 上一个匹配项
workspace-find-next = 下一个匹配项
workspace-find-filter-lines = 仅显示匹配的行
workspace-find-close = 关闭
workspace-find-replace = 替换
workspace-find-replace-all = 全部替换
workspace-reloaded = 已从磁盘重新加载：{ $names }
workspace-reloaded-from-disk = 已从磁盘重新加载
workspace-list-separator = { "、" }
workspace-reopen-failed = 无法重新打开：{ $error }
workspace-reopen-lossy = 部分字节不是有效的 { $encoding }，显示为替换字符
workspace-reopen-confirm = 放弃更改并以其他编码重新打开？
workspace-reopen-confirm-detail = 所有未保存的更改都将丢失。
workspace-reopen-discard = 放弃更改并重新打开
