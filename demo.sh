#!/usr/bin/env bash
# Sets up, builds and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh release
echo "Built the library and the tools in build/release; the programs are not complete yet."
