## Settings messages

## Network and Git settings
settings-ai-header-invalid = Not a valid request header
settings-git-staging-area = Staging Area Layout
settings-proxy-invalid = Not a valid proxy address

## Theme import
settings-theme-import-closed = The theme import ended without a result
