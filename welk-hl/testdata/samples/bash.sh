#!/usr/bin/env bash
# Comment lines; a # inside a word is not one: a#b ${#list[@]}
set -euo pipefail

readonly PREFIX="${HOME:-/usr/local}/share"   # trailing comment
count=0 name='single $quoted \n'
ansi=$'tab\there \x41\n'
message="Hello, ${USER} from $HOSTNAME: \"$1\" costs \$5 and $((count + 2)) items"
files=$(find . -name '*.sh' | wc -l)
legacy=`date +%s`

greet() {
    local who="$1"
    if [[ -z "$who" && $# -eq 0 ]]; then
        echo "usage: greet NAME" >&2
        return 1
    elif [ "$who" == root ]; then
        printf '%s\n' "welcome back"
    fi
    for i in 1 2 3; do
        (( count += i << 1 ))
    done
    case "$who" in
        admin|root) echo "superuser" ;;
        *) echo "user $who" ;;
    esac
}

cat <<EOF
Body with $PREFIX and $(whoami) expanded
  and a \$ escaped dollar
EOF

cat <<-'RAW' | sed 's/x/y/'
	Literal $PREFIX, no expansion
	RAW

while read -r line; do echo "$line"; done <<< "here string"
greet "$@" 2>&1 | tee -a /tmp/log.txt && exit 0 || exit $?
multi="first line
second line"
