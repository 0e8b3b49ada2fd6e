%% Line comment with "quotes"
-module(demo).
-export([greet/1, start/0]).
-define(MAX, 16#FF).
-record(state, {count = 0 :: integer()}).

greet(Name) when is_list(Name) ->
    N = 2#1010 + 8#17 + 1_000 + 1.5e-3 + ?MAX,
    C = $a, Nl = $\n,
    S = "Hello ~s \"q\"\n",
    Q = 'quoted atom',
    io:format(S, [Name]),
    case N rem 2 of
        0 -> {ok, #state{count = N}};
        _ -> erlang:error(badarg, [C, Nl, Q])
    end.

start() -> spawn(fun() -> receive stop -> ok after 1000 -> timeout end end).
