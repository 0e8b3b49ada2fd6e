## Settings messages

## Network and Git settings
settings-ai-header-invalid = 不是有效的请求头
settings-git-staging-area = 暂存区布局
settings-proxy-invalid = 不是有效的代理地址

## Theme import
settings-theme-import-closed = 主题导入未返回结果就结束了

## Keymaps and their import
keymap-mouse-middle = 鼠标中键
keymap-mouse-back = 鼠标后退键
keymap-mouse-forward = 鼠标前进键
keymap-import-read-failed = 无法读取“{ $path }”：{ $error }
keymap-import-invalid = “{ $path }”无效
keymap-import-unsupported = 无法导入“{ $name }”键位映射
keymap-import-missing = 找不到“{ $name }”键位映射
settings-keys-imported = 已从 { $name } 导入快捷键
settings-keys-imported-skipped = 已从 { $name } 导入快捷键，跳过了 { $count } 个无法对应的项
