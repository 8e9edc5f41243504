#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)"

app="build/release/Quillmar_Viroduda_Duvedi_Mac/quillmar_viroduda_duvedi"
if [[ ! -x "$app" ]]; then
    echo "The build did not produce $app." >&2
    exit 1
fi
exec "$app" "$@"
