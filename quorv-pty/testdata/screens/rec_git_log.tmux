cursor 0,23
s from the keyboard, and New File opens an untitled tab, so these keys no longer fall through into the text
* [33m|[39m   [33mc354615[39m [36mSeed ebce517d maintainers[39m Merge branch 'gitaccess' into mergetest
[34m|[35m\[39m [33m\[39m  
[34m|[39m * [33m|[39m [33m4e8e4d6[39m [36mSeed ebce517d maintainers[39m Each window resolves its git program once on a job thread and keeps it with one set of trust caches, takes the trust-all setting only from its settings step, and is woken whenever the git output log grows until it closes
[34m|[39m * [33m|[39m [33maebae43[39m [36mSeed ebce517d maintainers[39m Git runs in repositories on SSH hosts are tested end to end with their password questions answered on this machine, remotes and the default remote are read, and path and text helpers of the git layer are shared rather than repeated
[34m|[39m * [33m|[39m [33m155f92e[39m [36mSeed ebce517d maintainers[39m Every git command is built by one builder that switches off an untrusted repository's hooks, filters and fsmonitor, and network runs are refused there, logged with redacted URLs into one git output log, and given the editor's askpass, credential helper and proxy
[34m|[39m [33m|/[39m  
* [33m|[39m   [33m6df4256[39m [36mSeed ebce517d maintainers[39m Merge branch 'hlspeed' into mergetest
[36m|[1m[31m\[0m[39m[49m [33m\[39m  
[36m|[39m * [33m|[39m [33m0d4898f[39m [36mSeed ebce517d maintainers[39m Highlighting on the event loop takes a slice of each frame and stops at a line start once it is spent, showing the lines it has not reached plain until the next frames, so a costly file never holds up the window
