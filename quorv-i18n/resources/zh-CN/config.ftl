## Config messages

## Configuration file
config-invalid-json = 配置文件不是有效的 JSON；将使用默认设置
config-root-not-object = 配置文件的顶层应为对象；将使用默认设置
config-read-failed = 无法读取配置文件（{ $error }）；将使用默认设置
config-unknown-key = 未知设置 { $key }；已忽略

## Value kinds
config-not-bool = { $name } 应为 true 或 false；已忽略
config-not-number = { $name } 应为数字；已忽略
config-not-integer = { $name } 应为整数（当前为 { $value }）；已忽略
config-not-string = { $name } 应为字符串；已忽略
config-not-array = { $name } 应为数组；已忽略
config-not-object = { $name } 应为对象；已忽略
config-not-string-map = { $name } 应为值均为字符串的对象；已忽略
config-not-string-or-array = { $name } 应为字符串或字符串数组；已忽略
config-empty = { $name } 为空；已忽略
config-out-of-range = { $setting } 超出了{ $label }的范围（{ $range }）；已忽略
config-item-not-string = { $name } 中的项应为字符串；已忽略
config-item-not-non-empty-string = { $name } 中的项应为非空字符串；已忽略
config-item-not-column = { $name } 中的项应为 1 到 { $max } 之间的整数；已忽略

## Range labels
config-label-font-size = 字号
config-label-line-height = 行高
config-label-font-weight = 字重
config-label-zoom = 缩放比例
config-label-background-opacity = 背景不透明度
config-label-tab-width = 制表符宽度
config-label-lines = 行数
config-label-contrast = 对比度
config-label-vim-scroll-off = 光标上下保留的行数
config-label-vim-yank-highlight = 复制高亮持续的毫秒数
config-label-vim-timeout-len = 映射等待后续按键的毫秒数
config-label-repository-scan-depth = 仓库扫描深度
config-label-ai-timeout = 模型响应超时秒数

## Choices
config-language-invalid = { $name } 必须是 auto、zh-CN 或 en-US；已忽略
config-theme-invalid = { $name } 必须是 auto、dark 或 light；已忽略
config-keymap-invalid = { $name } 必须是 idea、vscode 或 eclipse；已忽略
config-auto-save-invalid = { $name } 必须是 off、onFocusChange 或 afterDelay；已忽略
config-drop-folder-invalid = { $name } 必须是 ask、add 或 open；已忽略
config-find-in-files-invalid = { $name } 必须是 sidebar 或 dialog；已忽略
config-smooth-caret-invalid = { $name } 必须是 off、snappy 或 gliding；已忽略
config-outline-position-invalid = { $name } 必须是 sidebar、bottom 或 right，已忽略
config-render-whitespace-invalid = { $name } 必须是 none、selection、leading、trailing 或 all；已忽略
config-cursor-style-invalid = { $name } 必须是 line、block 或 underline；已忽略
config-bracket-guides-invalid = { $name } 必须是 true、false 或 active；已忽略
config-background-fit-invalid = { $name } 必须是 fill、fit、stretch 或 tile；已忽略
config-title-bar-style-invalid = { $name } 必须是 custom 或 native；已忽略
config-tree-sort-order-invalid = { $name } 必须是 name 或 modified；已忽略
config-split-preview-position-invalid = { $name } 必须是 right、left、bottom 或 top，已忽略
config-text-width-invalid = { $name } 必须是 standard、wide 或 full；已忽略
config-right-click-invalid = { $name } 必须是 menu 或 copyOrPaste；已忽略
config-terminal-position-invalid = { $name } 必须是 bottom 或 right；已忽略
config-option-as-meta-invalid = { $name } 必须是 left、right、both 或 none；已忽略
config-vim-clipboard-invalid = { $name } 必须是 register、yank 或 always；已忽略
config-open-worktree-invalid = { $name } 必须是 ask、newWindow 或 currentWindow；已忽略
config-pull-invalid = { $name } 必须是 config、merge 或 rebase；已忽略
config-log-placement-invalid = { $name } 必须是 panel 或 editor；已忽略
config-ai-protocol-invalid = { $name } 必须是 chatCompletions、responses、messages 或 interactions；已忽略
config-forge-invalid = { $name } 只能是 github、gitlab、bitbucket、gitea 或 forgejo；已忽略

## Structured settings
config-unknown-language = { $name } 中的语言“{ $language }”未知；已忽略
config-duplicate-language = { $name } 中的“{ $language }”与另一项指向同一种语言；将使用“{ $language }”
config-invalid-extension = { $name } 中的“{ $extension }”不是文件扩展名；已忽略
config-remote-folder-invalid = { $name }：键应写成 主机:/远程/文件夹 的形式，例如 devbox:/home/me；已忽略
config-remote-folder-duplicate = { $name } 与前面的某一项指向同一个远程文件夹；已忽略
config-shortcuts-invalid = { $name } 应为对象，其值为按键数组；已忽略
config-shortcut-unknown-command = keyboard.shortcuts 中的命令“{ $name }”未知；已忽略
config-shortcut-invalid-key = keyboard.shortcuts.{ $name } 中的“{ $key }”不是有效的按键；已忽略
config-vim-handle-keys-invalid = { $name } 应为对象，其值为 vim 或 app；已忽略
config-vim-keys-invalid = { $name } 应为映射数组，每项包含 mode（normal、visual、insert 或 operator）、keys 和 to；已忽略
config-vim-leader-invalid = { $name } 应为单个按键的写法；已忽略
config-proxy-invalid = { $name } 不是有效的代理地址；未使用
config-ai-header-invalid = { $name } 不是有效的请求头；已忽略

## Project settings
config-project-invalid-json = 不是有效的 JSON 对象；已忽略
config-project-read-failed = 无法读取（{ $error }）；已忽略
config-project-unsupported-key = 项目设置只支持 format 和 files；已忽略 { $key }

## Run configurations
config-run-invalid-json = 文件格式无效：应为包含 configurations 数组的 JSON 对象；已忽略
config-run-read-failed = 无法读取（{ $error }）；已忽略
config-run-unsupported-key = 不支持的字段 { $key }；已忽略
config-run-invalid-entry = 第 { $index } 项无效，已忽略：name 和 command 必须是非空字符串，args 必须是字符串数组，env 必须是值均为字符串的对象
config-run-duplicate-name = 配置名称“{ $name }”重复；后面的项已忽略
config-run-template-note = 每一项都需要 name 和 command；args、cwd 和 env 可选。

## Custom themes
config-custom-theme-read-failed = 无法读取主题（{ $error }）；已忽略
config-custom-theme-invalid-id = 主题文件名不是有效的主题 ID；已忽略
config-custom-theme-built-in-id = 主题文件名与内置主题的 ID 相同；已忽略
config-custom-theme-invalid-json = 主题文件不是有效的 JSON；已忽略
config-custom-theme-root-not-object = 主题文件的顶层应为对象；已忽略
config-custom-theme-unknown-base = 未知的基础主题“{ $value }”；将使用默认基础主题
config-custom-theme-invalid-color = { $name } 应为颜色值，例如 #1e1e1e；已忽略

## 状态文件
config-state-file-damaged = 编辑器用来记下状态的文件已损坏
config-state-write-failed = 无法保存编辑器记下的状态：{ $error }
