## Preview messages

preview-media-install-ffmpeg = Install FFmpeg

## Menu and choice labels
latex-rc-run = Run the Project’s latexmkrc…
preview-table-delete = Delete Table
preview-table-delete-column = Delete Column
preview-table-delete-row = Delete Row
