#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer and runs them: the application's message
# queue, routing, background pool, job threads and loads, the keymap snapshot swap, the core's
# cancel token and channel, and the language-server client's session threads. Not part of tools/test.sh (a second full build); run it after
# touching that code.
# Warnings are not errors here: the sanitizer changes inlining and gcc then warns falsely
# (maybe-uninitialized); the ordinary build checks warnings.
# Usage: tools/tsan.sh [extra gtest options...]   (QUORV_TSAN_BUILD overrides the build folder)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUORV_TSAN_BUILD:-$root/build/tsan}"

cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DCMAKE_C_FLAGS_DEBUG="-O1" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DQUORV_SANITIZE=OFF -DQUORV_WERROR=OFF -DQUORV_TESTS=ON >/dev/null
cmake --build "$build" --target quorv_app_tests quorv_core_tests quorv_lsp_tests

export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
"$build/quorv-app/quorv_app_tests" \
    --gtest_filter='Spine.*:Pool.*:BlockingThreads.*:Jobs.*:DocumentLoad.*:KeymapSnapshot.*' "$@"
"$build/quorv-core/quorv_core_tests" --gtest_filter='CancelToken.*:Channel*' "$@"
"$build/quorv-lsp/quorv_lsp_tests" --gtest_filter='FakeServer.*' "$@"
