#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz.
#   scripts/fuzz.sh --replay         every target once over each input of its seed corpus
#   scripts/fuzz.sh TARGET SECONDS   one target (e.g. fuzz_wire_frame) for that long; new inputs
#                                    go to build/fuzz/corpus/TARGET, crashes to build/fuzz/crashes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=build/fuzz
jobs=${QV_JOBS:-$(nproc)}
CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQV_SANITIZE=address,undefined -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_BUILD_FUZZ=ON \
    > /dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [[ "${1:-}" == "--replay" ]]; then
    for corpus in fuzz/corpus/*/; do
        target=$(basename "$corpus")
        mapfile -t inputs < <(find "$corpus" -type f | sort)
        log="$build/replay-$target.log"
        # Inputs given as files run once each, nothing more.
        if ! "$build/fuzz/$target" "${inputs[@]}" > "$log" 2>&1; then
            cat "$log"
            echo "== $target: FAILED on its corpus" >&2
            exit 1
        fi
        echo "== $target: $(grep -c '^Executed' "$log") of ${#inputs[@]} inputs replayed"
    done
    exit 0
fi

if [[ $# -ne 2 ]]; then
    echo "usage: $0 --replay | $0 TARGET SECONDS" >&2
    exit 2
fi
target=$1
seconds=$2
mkdir -p "$build/corpus/$target" "$build/crashes"
"$build/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$target-" \
    -print_final_stats=1 "$build/corpus/$target" "fuzz/corpus/$target"
