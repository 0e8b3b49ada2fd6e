## Workspace messages

## Remote connections
workspace-remote-error-lost = 连接已断开
workspace-remote-error-not-connected = 未连接到主机
