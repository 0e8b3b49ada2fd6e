## Preview messages

preview-media-install-ffmpeg = 安装 FFmpeg
