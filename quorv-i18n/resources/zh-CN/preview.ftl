## Preview messages

preview-media-install-ffmpeg = 安装 FFmpeg

## Menu and choice labels
latex-rc-run = 运行项目的 latexmkrc…
preview-table-delete = 删除表格
preview-table-delete-column = 删除列
preview-table-delete-row = 删除行
