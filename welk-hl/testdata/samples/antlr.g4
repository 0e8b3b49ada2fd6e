// A line comment
/* A block
   comment */
grammar Expr;

options { language = Java; }

prog : stat+ EOF ;
stat : left=expr NEWLINE         # printExpr
     | ID '=' expr NEWLINE       # assign
     ;
expr : expr op=('*'|'/') expr
     | INT
     | '(' expr ')'
     ;

fragment DIGIT : [0-9] ;
ID      : [a-zA-Z_\]]+ ;
INT     : DIGIT+ ;
STRING  : '"' ( '\\"' | '\u00e9' | ~["\r\n] )* '"' ;
NEWLINE : '\r'? '\n' ;
WS      : [ \t]+ -> skip ;
COMMENT : '/*' .*? '*/' -> channel(HIDDEN) ;
