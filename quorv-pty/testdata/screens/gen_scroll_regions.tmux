cursor 3,23
line 1
line 2
line 3
line 4




scrolled 0
          scrolled 1
                    scrolled 2




line 16
line 17
line 18
line 19
line 20
line 21
line 22
line 23
end
