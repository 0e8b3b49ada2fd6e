## Commands messages
