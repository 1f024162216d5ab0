#!/usr/bin/env bash
# Makes the README's pictures from the real programs on a private virtual desktop:
# docs/screenshot.png (the four trees on a winter wallpaper) and docs/animated.gif (the three
# animated trees in motion) under Wine, and docs/linux.png (the native Linux trees on the same
# wallpaper). usage: scripts/readme_pictures.sh [--linux]   (--linux: only docs/linux.png)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ "${1:-}" = --linux ]; then
  scripts/build.sh --linux-only
  exec python3 scripts/readme_linux_picture.py
fi
# Only now: which Wine can run the programs is known once Wine is installed.
source scripts/common.sh
scripts/build.sh
python3 scripts/readme_pictures.py "$@"
exec python3 scripts/readme_linux_picture.py
