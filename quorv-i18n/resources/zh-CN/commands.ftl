## Commands messages

## Window surface
window-surface-failed = 窗口绘图表面不可用：{ $reason }

## Windows and the event loop
cmd-cli-event-loop-failed = 无法连接窗口系统：{ $error }
cmd-window-create-failed = 无法创建窗口：{ $error }
cmd-render-init-failed = 无法初始化渲染：{ $error }
cmd-window-place-not-stored = 无法记下窗口位置：{ $error }
cmd-one-off-no-new-window = 此实例无法打开新窗口
cmd-exit-save-unfinished = 程序结束时“{ $name }”仍在保存，其文本已留作备份
cmd-exit-backup-failed = 无法保留“{ $name }”未保存的文本：{ $error }
window-always-on-top-on = 窗口现在总在最前
window-always-on-top-off = 窗口不再总在最前

## Cursors, splits and file commands
cmd-add-cursor-above = 在上方添加光标
cmd-add-cursor-below = 在下方添加光标
cmd-add-next-occurrence = 将下一个匹配项添加到选区
cmd-skip-to-next-occurrence = 将最后一个选区移到下一个匹配项
cmd-remove-secondary-cursors = 仅保留主光标
cmd-cursor-undo = 撤销光标更改
cmd-cursor-redo = 重做光标更改
cmd-column-select-up = 列选择：向上
cmd-column-select-down = 列选择：向下
cmd-column-select-left = 列选择：向左
cmd-column-select-right = 列选择：向右
cmd-escape-unicode = 将字符转换为 Unicode 转义序列
cmd-unescape-unicode = 将 Unicode 转义序列转换为字符
cmd-unsplit = 合并所有拆分
cmd-next-pane = 下一个拆分窗格
cmd-previous-pane = 上一个拆分窗格
cmd-toggle-expanded-pane = 切换展开的拆分窗格
cmd-close-folder = 关闭文件夹
cmd-copy-key-path = 复制键路径
cmd-copy-path = 复制路径
cmd-copy-relative-path = 复制相对路径
cmd-copy-file-name = 复制文件名
cmd-cut = 剪切
cmd-copy = 复制
cmd-delete-file = 删除
cmd-open-selected = 打开

## Command line
cmd-cli-usage =
    用法：quorv [选项] [路径[:行[:列]] | quorv://file/路径 | ssh://[用户@]主机[:端口]/路径]...
    选项：
      -                      从标准输入读取文档
      -a, --add              把文件夹加入已打开窗口的项目
      -w, --wait             等到打开的文件关闭后再退出
      -d, --diff 左 右       比较两个文件
      -m, --merge 当前 传入 基础 结果  解决三方合并
      -n, --new-instance     启动独立的实例
      -g, --goto             打开带位置的路径（为兼容而接受）
      --wsl 名称             在 WSL 发行版中打开路径
      -h, --help             显示此帮助
      -v, --version          显示版本
      --                     把之后的所有参数当作路径
cmd-cli-unknown-option = 未知选项：{ $flag }
cmd-cli-wsl-needs-name = --wsl 需要发行版的名称
cmd-cli-diff-needs-files = --diff 需要两个文件
cmd-cli-merge-needs-files = --merge 需要四个文件：当前、传入、基础和结果
cmd-cli-bad-link = 不是文件链接：{ $link }
cmd-cli-bad-ssh = 不是远程位置：{ $link }
cmd-cli-add-conflicting-option = --add 不能与 --wait、--diff、--merge 或“-”同时使用
cmd-cli-add-needs-folder = --add 需要一个文件夹
cmd-cli-ssh-mixed = 远程位置必须都在同一主机上，且不能与本地路径、比较或合并同时使用
cmd-cli-ssh-one-off = --wait 和“-”不能与远程位置同时使用
cmd-cli-ssh-folders = 一次只能打开一个远程文件夹
cmd-cli-wait-needs-file = --wait 需要一个要等待的文件
cmd-cli-open-failed = 无法打开“{ $path }”：{ $error }
cmd-cli-no-such-folder = 文件夹不存在
cmd-cli-add-not-folder = --add 只能添加已存在的本地文件夹，“{ $path }”不是
cmd-cli-diff-not-file = “{ $path }”不存在或不是文件；--diff 只比较已存在的文件
cmd-cli-merge-not-file = “{ $path }”不存在或不是文件；--merge 只合并已存在的文件
cmd-cli-wait-folder = “{ $path }”是文件夹或项目，--wait 和“-”不会打开它，已跳过
cmd-cli-wait-needs-openable-file = --wait 没有找到可以打开的文件
