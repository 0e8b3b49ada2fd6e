## Commands messages

## Window surface
window-surface-failed = The window surface is not available: { $reason }
