cursor 58,23
       [1m--[7mcolor[0m[39m[49m[=[4mWHEN[0m[39m[49m]
              [7mcolor[0m[39m[49m the output WHEN; more info below

       [1m-d[0m[39m[49m, [1m--directory
[0m[39m[49m              list directories themselves, not their contents

       [1m-D[0m[39m[49m, [1m--dired
[0m[39m[49m              generate output designed for Emacs' dired mode

       [1m-f[0m[39m[49m     list all entries in directory order

       [1m-F[0m[39m[49m, [1m--classify[0m[39m[49m[=[4mWHEN[0m[39m[49m]
              append indicator (one of */=>@|) to entries WHEN

       [1m--file-type
[0m[39m[49m              likewise, except do not append '*'

       [1m--format[0m[39m[49m=[4mWORD
[0m[39m[49m              across  [1m-x[0m[39m[49m, commas [1m-m[0m[39m[49m, horizontal [1m-x[0m[39m[49m, long [1m-l[0m[39m[49m, single-column [1m-1[0m[39m[49m,
              verbose [1m-l[0m[39m[49m, vertical [1m-C

[0m[39m[49m       [1m--full-time
[0m[39m[49m              like [1m-l[0m[39m[49m [1m--time-style[0m[39m[49m=[4mfull-iso
[0;7m[39m[49m Manual page ls(1) line 42 (press h for help or q to quit)
