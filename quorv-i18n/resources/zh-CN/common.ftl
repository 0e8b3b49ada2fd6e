## Common messages

## Threads
common-thread-start-failed = 无法启动后台线程 { $name }：{ $error }

## File access errors
common-io-error = 文件操作失败：{ $detail }
