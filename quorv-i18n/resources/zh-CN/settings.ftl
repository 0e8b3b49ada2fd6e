## Settings messages
