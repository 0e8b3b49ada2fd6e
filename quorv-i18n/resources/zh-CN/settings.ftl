## Settings messages

## Network and Git settings
settings-ai-header-invalid = 不是有效的请求头
settings-git-staging-area = 暂存区布局
settings-proxy-invalid = 不是有效的代理地址

## Theme import
settings-theme-import-closed = 主题导入未返回结果就结束了
