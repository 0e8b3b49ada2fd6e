## Common messages

## Threads
common-thread-start-failed = Could not start the background thread { $name }: { $error }
