## Format messages
