#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exe="${BUILD_DIR:-build}/bundle/MacOS/corvane-tessalind"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available: starting the program under Xvfb (a virtual display)."
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$exe"
fi
exec "$exe"
