## Lsp messages

## Language-server commands
lsp-missing = Language server not found
lsp-command-not-found = Language server command “{ $command }” not found
lsp-command-invalid = Invalid language server command: { $error }
lsp-command-empty = The language server command is empty
lsp-command-relative = The language server command must be an absolute path or a program name
lsp-unavailable = Language servers can’t be used with this document

## Menu and choice labels
lsp-log = Show Server Log
lsp-problems = Show Problems
lsp-revoke = Disable Language Server for This Project
lsp-silence = Don’t Ask for This Project

## Diagnostic cards
lsp-severity-error = Error
lsp-severity-warning = Warning
lsp-severity-information = Information
lsp-severity-hint = Hint
lsp-diagnostic-message = { $severity }: { $message }
lsp-problems-hidden = { $count ->
    [one] { $count } more problem not listed
   *[other] { $count } more problems not listed
}
