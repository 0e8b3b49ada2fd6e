% Line comment with "quotes"
/* Block comment
   over two lines */
:- module(demo, [greet/1]).
:- use_module(library(lists)).

greet(Name) :-
    atom(Name), !,
    format("Hello ~w~n", [Name]),
    X is 0x1F + 16'FF + 0'a + 1.5e-3 + 42,
    Quoted = 'it''s \'quoted\'',
    (   X > 0 -> writeln(X) ; fail ).
greet(_) :- throw(error(type_error(atom, _), greet/1)).
