## Workspace messages

## Remote connections
workspace-remote-error-lost = 连接已断开
workspace-remote-error-not-connected = 未连接到主机

## Text decoding
workspace-search-escapes-not-encoding = Unicode 转义不是一种字符编码
workspace-search-decoded-too-large = 解码后的数据块过大
workspace-search-file-ended-early = 文件在读取完成之前就结束了
