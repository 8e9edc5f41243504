#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency-heavy tests under ThreadSanitizer, then the fuzz
# targets built with clang over their seed corpora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
npm ci --prefix tests/interop --no-audit --no-fund
jobs=$(nproc)

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== Build and test the concurrency-heavy tests with ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target concurrency_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency --no-tests=ignore

echo "== Build the fuzz targets with clang and replay their corpora (ASan and UBSan)"
QV_JOBS="$jobs" scripts/fuzz.sh --replay
