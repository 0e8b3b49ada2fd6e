cursor 1,5
xxxxxx
--
=
中
                                                                           #####
q
