#!/usr/bin/env bash
# Makes the README's pictures from the real programs running under Wine on a private virtual
# desktop: docs/screenshot.png (the four trees on a winter wallpaper) and docs/animated.gif
# (the three animated trees in motion). usage: scripts/readme_pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only now: which Wine can run the programs is known once Wine is installed.
source scripts/common.sh
scripts/build.sh
exec python3 scripts/readme_pictures.py "$@"
