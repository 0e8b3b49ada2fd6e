## Workspace messages

## Remote connections
workspace-remote-error-lost = the connection was lost
workspace-remote-error-not-connected = not connected to the host
