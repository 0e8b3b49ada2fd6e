## Preview messages
