## Menu messages

## File tree and tab menus
menu-compare-selected = Compare Selected Files
menu-compare-with-other-tab = Compare with Other Tab
menu-copy-as-prompt = Copy as Prompt
menu-download = Download…
