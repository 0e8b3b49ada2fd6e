cursor 79,20
                                                                          中文x
                                                                           中文x
                                                                            中文x                                                                            中文x                                                                           中文x中文x


中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中中


                                                                              ❤️z

áëáëáë👨‍👩‍👧

abx cd
ab ycd
                                                                              中
                                                                          abcdeh
