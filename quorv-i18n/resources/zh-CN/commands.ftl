## Commands messages

## Window surface
window-surface-failed = 窗口绘图表面不可用：{ $reason }
