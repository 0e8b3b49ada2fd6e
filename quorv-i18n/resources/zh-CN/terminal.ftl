## Terminal messages

## Run configurations
terminal-run-config-problem = 运行配置（.quorv/run.json）：{ $problem }
terminal-run-config-problem-in = “{ $folder }”中的运行配置（.quorv/run.json）：{ $problem }
terminal-run-confirm-detail = 此命令来自项目的 .quorv/run.json，并以你的用户权限运行。请仅在信任此项目时运行。
terminal-run-confirm-detected = Quorv 根据项目文件生成了此命令，它会运行项目中的代码。请仅在信任此项目时运行。
terminal-run-create-failed = 无法创建运行配置：{ $error }

## Menu and choice labels
terminal-move-to-editor = 将终端移到编辑器区域
terminal-move-to-panel = 将终端移到面板
