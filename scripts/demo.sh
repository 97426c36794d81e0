#!/usr/bin/env bash
# The main job: installs what is needed, builds the player, packages the
# sample show into a copy of it and runs that copy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

rm -rf build/sample
build/bin/make-sample-show build/sample >/dev/null
build/bin/vistrola-tool pack build/bin/vistrola build/sample -o build/bin/vistrola-sample
echo "packaged player: build/bin/vistrola-sample"

# Unpack and read the show exactly as a screen-saver run does, and say what it holds.
QT_QPA_PLATFORM=offscreen build/bin/vistrola-sample --describe
