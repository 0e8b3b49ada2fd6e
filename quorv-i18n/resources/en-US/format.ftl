## Format messages

## Command lines
format-command-unclosed-single-quote = Unclosed single quote in the command
format-command-unclosed-double-quote = Unclosed double quote in the command
