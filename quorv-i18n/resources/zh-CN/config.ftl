## Config messages
