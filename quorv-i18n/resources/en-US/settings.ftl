## Settings messages

## Network and Git settings
settings-ai-header-invalid = Not a valid request header
settings-git-staging-area = Staging Area Layout
settings-proxy-invalid = Not a valid proxy address

## Theme import
settings-theme-import-closed = The theme import ended without a result

## Keymaps and their import
keymap-mouse-middle = Middle Click
keymap-mouse-back = Mouse Back
keymap-mouse-forward = Mouse Forward
keymap-import-read-failed = Couldn’t read “{ $path }”: { $error }
keymap-import-invalid = “{ $path }” isn’t valid
keymap-import-unsupported = The “{ $name }” keymap can’t be imported
keymap-import-missing = Couldn’t find the “{ $name }” keymap
settings-keys-imported = Imported shortcuts from { $name }
settings-keys-imported-skipped = Imported shortcuts from { $name }, skipping { $count } with no match
