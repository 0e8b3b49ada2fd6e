cursor 76,3
A******************************************************************************B


Test of 'Insert Mode'. The top line should be 'A*** ... ***B'. Push <RETURN>
