cursor 13,14
********************************************************************************
*++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++*
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                  EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE*
*+                                  E                                                                               EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE*
 The screen should be cleared,  and hader of *'s and +'s around the edge,   and exactly in the                        middle  there should be a frame of E's around this  text                        with  one (1) free position around it.    Push <RETURN>                                             EEEEEEEEEEEEEEEEEEEEE*
                                                          EEEEEEEEEEEEEEEEEEEEE*
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                                                             *
*+                                                                             *
++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++ *
********************************************************************************
