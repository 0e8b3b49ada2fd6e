## Editor messages
