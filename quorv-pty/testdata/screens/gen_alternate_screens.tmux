cursor 14,1

    second alt
