## Git messages
