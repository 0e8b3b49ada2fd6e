## Lsp messages
