## Common messages

## Threads
common-thread-start-failed = Could not start the background thread { $name }: { $error }

## File access errors
common-io-error = File operation failed: { $detail }
