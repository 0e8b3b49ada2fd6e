cursor 8,23
     y                                                     qom
origin
    x
      v    w
t                  s
clamped



                    r







p

 n

                                                                               last
scrolled
