cursor 13,21
Test of autowrap, mixing control and print characters.
The left/right margins should have letters in order:
M                                                                              mN                                                                               n
O                                                                              o
P                                                                              p
Q                                                                              qR                                                                               r
S                                                                              s
T                                                                              t
U                                                                              uV                                                                               v
W                                                                              w
X                                                                              x
Y                                                                              yZ                                                                               z

Push <RETURN>
