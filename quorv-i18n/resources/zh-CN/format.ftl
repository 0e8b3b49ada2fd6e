## Format messages

## Command lines
format-command-unclosed-single-quote = 命令中的单引号没有闭合
format-command-unclosed-double-quote = 命令中的双引号没有闭合

## Menu and choice labels
format-install-link = 如何安装…
format-tool-auto = 自动
format-tool-custom-command = 自定义命令…
format-tool-remove = 移除
