cursor 74,19
12345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901
  This is 132 column mode, light background.
   This is 132 column mode, light background.
    This is 132 column mode, light background.
     This is 132 column mode, light background.
      This is 132 column mode, light background.
       This is 132 column mode, light background.
        This is 132 column mode, light background.
         This is 132 column mode, light background.
          This is 132 column mode, light background.
           This is 132 column mode, light background.
            This is 132 column mode, light background.
             This is 132 column mode, light background.
              This is 132 column mode, light background.
               This is 132 column mode, light background.
                This is 132 column mode, light background.
                 This is 132 column mode, light background.
                  This is 132 column mode, light background.
                   This is 132 column mode, light background.Push <RETURN>
