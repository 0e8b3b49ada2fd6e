## Workspace messages

## Remote connections
workspace-remote-error-lost = the connection was lost
workspace-remote-error-not-connected = not connected to the host

## Text decoding
workspace-search-escapes-not-encoding = Unicode escapes are not a character encoding
workspace-search-decoded-too-large = decoded block is too large
workspace-search-file-ended-early = The file ended before all of it could be read
