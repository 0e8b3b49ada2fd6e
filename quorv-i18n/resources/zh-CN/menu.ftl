## Menu messages

## File tree and tab menus
menu-compare-selected = 比较所选文件
menu-compare-with-other-tab = 与其他标签页比较
menu-copy-as-prompt = 复制为提示词
menu-download = 下载…
