## Lsp messages

## Language-server commands
lsp-missing = 未找到语言服务器
lsp-command-not-found = 未找到语言服务器命令“{ $command }”
lsp-command-invalid = 语言服务器命令无效：{ $error }
lsp-command-empty = 语言服务器命令为空
lsp-command-relative = 语言服务器命令必须是绝对路径或程序名
lsp-unavailable = 此文档无法使用语言服务器

## Menu and choice labels
lsp-log = 显示服务器日志
lsp-problems = 显示问题
lsp-revoke = 为此项目停用语言服务器
lsp-silence = 在此项目中不再询问

## Diagnostic cards
lsp-severity-error = 错误
lsp-severity-warning = 警告
lsp-severity-information = 信息
lsp-severity-hint = 提示
lsp-diagnostic-message = { $severity }: { $message }
lsp-problems-hidden = 另有 { $count } 个问题未列出
