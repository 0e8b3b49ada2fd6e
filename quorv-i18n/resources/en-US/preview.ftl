## Preview messages

preview-media-install-ffmpeg = Install FFmpeg
