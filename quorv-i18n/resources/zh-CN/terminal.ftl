## Terminal messages
