## Workspace messages
