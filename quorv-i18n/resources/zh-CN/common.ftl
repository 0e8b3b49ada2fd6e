## Common messages

## Threads
common-thread-start-failed = 无法启动后台线程 { $name }：{ $error }

## Buttons, keys and shared words
common-cancel = 取消
common-close = 关闭
common-open = 打开
common-open-with-default-app = 用默认应用打开
common-reveal-in-folder = { $platform ->
    [windows] 在文件资源管理器中显示
    [macos] 在访达中显示
   *[other] 在文件夹中显示
}
common-dont-ask = 不再询问
common-key-enter = { $platform ->
    [macos] Return
   *[other] Enter
}
common-list-separator = { "、" }
common-close-dialog-first = 请先关闭当前对话框
common-link-scheme-not-allowed = 仅支持 http、https 和 mailto 链接

## Files
common-file-write-failed = 无法写入“{ $path }”：{ $error }

## Trash and delete
common-trash = { $platform ->
    [windows] 回收站
   *[other] 废纸篓
}
common-trash-move = 移到{ common-trash }
common-delete-button = 永久删除
common-trash-confirm-item = 要将“{ $name }”移到{ common-trash }吗？
common-trash-confirm-folder = 要将文件夹“{ $name }”及其内容移到{ common-trash }吗？
common-trash-confirm-items = { $count ->
   *[other] 要将这 { $count } 项移到{ common-trash }吗？
}
common-trash-confirm-detail = 可以从{ common-trash }中恢复这些项目。
common-delete-confirm-item = 要永久删除“{ $name }”吗？
common-delete-confirm-folder = 要永久删除文件夹“{ $name }”及其内容吗？
common-delete-confirm-items = 要永久删除这 { $count } 项吗？
common-delete-confirm-detail = 这会跳过{ common-trash }，且无法撤销。
common-deleted-item = 已删除：{ $name }
common-deleted-items = 已删除 { $count } 项
common-trash-moved-item = 已移到{ common-trash }：{ $name }
common-trash-moved-items = 已将 { $count } 项移到{ common-trash }
common-trash-delete-failed = 无法删除“{ $name }”：{ $error }
common-trash-failed = 无法将“{ $name }”移到{ common-trash }：{ $error }
common-trash-no-file-manager = 此系统上没有可用的{ common-trash }
common-trash-invalid-path = 路径无效

## Dialog forms
common-dialog-new-worktree = 新建工作树
common-dialog-new-branch = 新建分支
common-dialog-branch = 分支
common-dialog-base = 基于
common-dialog-location = 位置
common-dialog-name = 名称
common-dialog-branch-name = 分支名
common-dialog-worktree-placeholder = 新分支或已有分支
common-dialog-branch-placeholder = 分支名称
common-dialog-copy-ignored = 复制被忽略的文件
common-dialog-open-in-new-window = 在新窗口中打开
common-dialog-checkout-after-create = 创建后签出
common-dialog-creating = 正在创建…

## Closing
close-confirm-quit = 要退出吗？
close-confirm-window = 要关闭此窗口吗？

## Network
net-proxy = 无法连接到代理服务器
net-proxy-auth = 代理服务器需要身份验证
net-certificate = 无法验证服务器的证书
net-timeout = 连接超时
net-network = 无法连接到服务器
net-server = 服务器返回了错误
net-invalid = 响应无效

## File access errors
common-io-error = 文件操作失败：{ $detail }

## Fonts
app-no-usable-font = 找不到可用的字体；已尝试 { $paths }
