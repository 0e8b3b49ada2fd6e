## Format messages

## Command lines
format-command-unclosed-single-quote = Unclosed single quote in the command
format-command-unclosed-double-quote = Unclosed double quote in the command

## Menu and choice labels
format-install-link = How to Install…
format-tool-auto = Auto
format-tool-custom-command = Custom Command…
format-tool-remove = Remove
