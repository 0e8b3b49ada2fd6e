#!/usr/bin/env fish
# Comment; a#b is not one
set -gx PATH $HOME/bin $PATH
set -l count 0
function greet --description 'Say hello'
    set -l who $argv[1]
    if test -z "$who"; and not set -q USER
        echo "usage: greet NAME" >&2
        return 1
    else if string match -q 'ro*' -- $who
        echo "superuser \$ \"quoted\""
    end
    for i in (seq 1 3)
        set count (math $count + $i)
    end
    switch $who
        case admin root
            echo 'it\'s admin'
        case '*'
            echo "user $who, $(date)"
    end
end
greet $USER 2>/dev/null; or exit 1
