## Common messages

## Threads
common-thread-start-failed = 无法启动后台线程 { $name }：{ $error }
