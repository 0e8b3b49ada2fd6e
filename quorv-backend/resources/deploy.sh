dir="$1"; shift;
m="$(uname -m)"; sys="$(uname -s)-$m"; x=""; digest=""; size="";
case "$sys" in MINGW*|MSYS*|CYGWIN*) sys="Windows-$m"; x=".exe";; esac;
echo "quorv:host $sys";
while [ "$#" -ge 3 ]; do if [ "$1" = "$sys" ]; then digest="$2"; size="$3"; fi; shift 3; done;
if [ -z "$digest" ]; then echo "quorv:unsupported $sys"; exit 0; fi;
case "$dir" in "") dir="$HOME/.quorv-server";; "~/"*) dir="$HOME/${dir#??}";; esac;
bin="$dir/$digest/quorv-server$x";
sum() { v=""; if command -v sha256sum >/dev/null 2>&1; then v="$(sha256sum < "$1")"; elif command -v shasum >/dev/null 2>&1; then v="$(shasum -a 256 < "$1")"; fi; v="${v%% *}"; [ -n "$v" ]; };
fits() { n="$(wc -c < "$1")" && [ "$n" -eq "$size" ]; };
if ! { [ -f "$bin" ] && [ -x "$bin" ] && fits "$bin" && sum "$bin" && [ "$v" = "$digest" ]; }; then
echo "quorv:need $sys"; umask 077; tmp="$bin.$$";
mkdir -p -- "$dir/$digest" && head -c "$size" > "$tmp" && fits "$tmp" && { ! sum "$tmp" || [ "$v" = "$digest" ]; } && chmod 700 -- "$tmp" && mv -f -- "$tmp" "$bin" || { rm -f -- "$tmp"; echo "quorv:failed"; exit 1; };
fi;
for old in "$dir"/*; do
name="${old##*/}";
case "$name" in ""|*[!0123456789abcdef]*) continue;; esac;
for t in "$old/quorv-server$x".*; do p="${t##*.}"; case "$p" in ""|*[!0123456789]*) continue;; esac; kill -0 "$p" || rm -f -- "$t"; done;
[ "$name" = "$digest" ] && continue;
[ "$(ls -A -- "$old")" = "quorv-server$x" ] && rm -f -- "$old/quorv-server$x";
rmdir -- "$old";
done 2>/dev/null;
echo "quorv:ready";
exec "$bin"
