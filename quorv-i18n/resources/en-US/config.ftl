## Config messages

## Configuration file
config-invalid-json = The configuration file isn’t valid JSON; using default settings
config-root-not-object = The top level of the configuration file should be an object; using default settings
config-read-failed = Couldn’t read the configuration file ({ $error }); using default settings
config-unknown-key = Unknown setting { $key }; ignored

## Value kinds
config-not-bool = { $name } should be true or false; ignored
config-not-number = { $name } should be a number; ignored
config-not-integer = { $name } should be an integer (currently { $value }); ignored
config-not-string = { $name } should be a string; ignored
config-not-array = { $name } should be an array; ignored
config-not-object = { $name } should be an object; ignored
config-not-string-map = { $name } should be an object of strings; ignored
config-not-string-or-array = { $name } should be a string or an array of strings; ignored
config-empty = { $name } is empty; ignored
config-out-of-range = { $setting } is outside the { $label } range ({ $range }); ignored
config-item-not-string = Items in { $name } should be strings; ignored
config-item-not-non-empty-string = Items in { $name } should be non-empty strings; ignored
config-item-not-column = Items in { $name } should be whole numbers from 1 to { $max }; ignored

## Range labels
config-label-font-size = font size
config-label-line-height = line height
config-label-font-weight = font weight
config-label-zoom = zoom
config-label-background-opacity = background opacity
config-label-tab-width = tab width
config-label-lines = line count
config-label-contrast = contrast
config-label-vim-scroll-off = lines kept around the cursor
config-label-vim-yank-highlight = milliseconds a yank stays highlighted
config-label-vim-timeout-len = milliseconds a mapping waits for more keys
config-label-repository-scan-depth = repository scan depth
config-label-ai-timeout = model response timeout in seconds

## Choices
config-language-invalid = { $name } must be auto, zh-CN, or en-US; ignored
config-theme-invalid = { $name } must be auto, dark, or light; ignored
config-keymap-invalid = { $name } must be idea, vscode or eclipse; ignored
config-auto-save-invalid = { $name } must be off, onFocusChange, or afterDelay; ignored
config-drop-folder-invalid = { $name } must be ask, add, or open; ignored
config-find-in-files-invalid = { $name } must be sidebar or dialog; ignored
config-smooth-caret-invalid = { $name } must be off, snappy, or gliding; ignored
config-outline-position-invalid = { $name } must be sidebar, bottom, or right and was ignored
config-render-whitespace-invalid = { $name } must be none, selection, leading, trailing, or all; ignored
config-cursor-style-invalid = { $name } must be line, block, or underline; ignored
config-bracket-guides-invalid = { $name } must be true, false, or active; ignored
config-background-fit-invalid = { $name } must be fill, fit, stretch, or tile; ignored
config-title-bar-style-invalid = { $name } must be custom or native; ignored
config-tree-sort-order-invalid = { $name } must be name or modified; ignored
config-split-preview-position-invalid = { $name } must be right, left, bottom or top and was ignored
config-text-width-invalid = { $name } must be standard, wide, or full; ignored
config-right-click-invalid = { $name } must be menu or copyOrPaste; ignored
config-terminal-position-invalid = { $name } must be bottom or right; ignored
config-option-as-meta-invalid = { $name } must be left, right, both, or none; ignored
config-vim-clipboard-invalid = { $name } must be register, yank, or always; ignored
config-open-worktree-invalid = { $name } must be ask, newWindow, or currentWindow; ignored
config-pull-invalid = { $name } must be config, merge, or rebase; ignored
config-log-placement-invalid = { $name } must be panel or editor; ignored
config-ai-protocol-invalid = { $name } must be chatCompletions, responses, messages, or interactions; ignored
config-forge-invalid = { $name } can only be github, gitlab, bitbucket, gitea or forgejo; ignored

## Structured settings
config-unknown-language = Unknown language “{ $language }” in { $name }; ignored
config-duplicate-language = “{ $language }” in { $name } refers to the same language as another entry; using “{ $language }”
config-invalid-extension = “{ $extension }” in { $name } is not a file extension; ignored
config-remote-folder-invalid = { $name }: the key should be written as host:/remote/folder, such as devbox:/home/me; ignored
config-remote-folder-duplicate = { $name } names the same remote folder as an earlier entry; ignored
config-shortcuts-invalid = { $name } should be an object whose values are arrays of keys; ignored
config-shortcut-unknown-command = Unknown command “{ $name }” in keyboard.shortcuts; ignored
config-shortcut-invalid-key = “{ $key }” in keyboard.shortcuts.{ $name } is not a valid key; ignored
config-vim-handle-keys-invalid = { $name } should be an object whose values are vim or app; ignored
config-vim-keys-invalid = { $name } should be an array of mappings, each with mode (normal, visual, insert, or operator), keys, and to; ignored
config-vim-leader-invalid = { $name } should be the notation of one key; ignored
config-proxy-invalid = { $name } is not a valid proxy address; not used
config-ai-header-invalid = { $name } is not a valid request header; ignored

## Project settings
config-project-invalid-json = Not a valid JSON object; ignored
config-project-read-failed = Couldn’t read ({ $error }); ignored
config-project-unsupported-key = Project settings support only format and files; ignored { $key }

## Run configurations
config-run-invalid-json = Invalid file format: expected a JSON object with a configurations array; ignored
config-run-read-failed = Couldn’t read ({ $error }); ignored
config-run-unsupported-key = Unsupported field { $key }; ignored
config-run-invalid-entry = Entry { $index } is invalid and was ignored: name and command must be non-empty strings, args an array of strings, and env an object of strings
config-run-duplicate-name = Duplicate configuration name “{ $name }”; later entries were ignored
config-run-template-note = Each entry requires name and command; args, cwd, and env are optional.

## Custom themes
config-custom-theme-read-failed = Couldn’t read the theme ({ $error }); ignored
config-custom-theme-invalid-id = The theme file name isn’t a valid theme id; ignored
config-custom-theme-built-in-id = The theme file name is the id of a built-in theme; ignored
config-custom-theme-invalid-json = The theme file isn’t valid JSON; ignored
config-custom-theme-root-not-object = The top level of the theme file should be an object; ignored
config-custom-theme-unknown-base = Unknown base theme “{ $value }”; using the default base
config-custom-theme-invalid-color = { $name } should be a colour such as #1e1e1e; ignored

## State file
config-state-file-damaged = The file where the editor keeps what it remembers is damaged
config-state-write-failed = Couldn’t save what the editor remembers: { $error }
