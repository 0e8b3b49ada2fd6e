## Format messages

## Command lines
format-command-unclosed-single-quote = 命令中的单引号没有闭合
format-command-unclosed-double-quote = 命令中的双引号没有闭合
