#!/usr/bin/env bash
# Builds the Release terminal programs (warnings are errors) and checks what they load: the
# terminal helper runs on the user's machine beside the editor and must need nothing beyond the
# C library, libm, libstdc++, libgcc_s and the loader. Until the helper program itself exists,
# the replay tool stands in for it: it links exactly the helper's emulator library.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The same configuration as the static server check: one Release folder serves both in CI.
build="$root/build/release-server"

"$root/tools/setup.sh" build
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DQUORV_TESTS=OFF -DQUORV_WERROR=ON >/dev/null
targets=(quorv-term-replay)
if cmake --build "$build" --target help | grep -q '^quorv-pty:'; then
    targets+=(quorv-pty)
fi
cmake --build "$build" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    program=$(find "$build" -type f -name "$target" -perm -u+x | head -n1)
    # Each line of ldd names one library; anything but the allowed ones is a failure.
    unexpected=$(ldd "$program" | awk '{print $1}' |
        grep -Ev '^(linux-vdso\.so\.1|/lib64/ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1)$' || true)
    if [ -n "$unexpected" ]; then
        echo "check_pty_links.sh: $program loads more than the C and C++ runtimes:" >&2
        echo "$unexpected" >&2
        status=1
    else
        echo "check_pty_links.sh: $program loads only: $(ldd "$program" | awk '{print $1}' | tr '\n' ' ')"
    fi
done
exit "$status"
