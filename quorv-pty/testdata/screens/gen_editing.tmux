cursor 4,1
        T1      T2           S
barWaz                                                               foo





     56789abcdefghij7
012345678INS                                                                    
