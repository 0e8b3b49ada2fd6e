#!/usr/bin/env bash
# Builds the Release quorv-server (warnings are errors) and checks that it is fully static: no
# program interpreter, no shared library, and it starts. The program is copied to SSH hosts,
# whatever their C library, so it must not need the build machine's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release-server"

"$root/tools/setup.sh" build
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DQUORV_TESTS=OFF -DQUORV_WERROR=ON >/dev/null
cmake --build "$build" --target quorv-server
server="$build/quorv-backend/quorv-server"

if readelf -lW "$server" | grep -q 'INTERP'; then
    echo "check_static_server.sh: $server asks for a program interpreter" >&2
    exit 1
fi
needed=$(readelf -dW "$server" | grep '(NEEDED)' || true)
if [ -n "$needed" ]; then
    echo "check_static_server.sh: $server needs shared libraries:" >&2
    echo "$needed" >&2
    exit 1
fi
# An unknown command is refused with status 2 by the program itself (a loader failure is 127).
set +e
"$server" no-such-command 2>/dev/null
code=$?
set -e
if [ "$code" -ne 2 ]; then
    echo "check_static_server.sh: $server did not run (status $code)" >&2
    exit 1
fi
echo "check_static_server.sh: $server is static"
