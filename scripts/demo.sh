#!/usr/bin/env bash
# The main job: installs what is needed, builds the player, packages the
# sample show into a copy of it, exports that show to a video file
# (build/demo-export/sample.mp4, with its transitions and sound) and runs the
# packaged copy as a screen saver.
# With a display the show plays full-screen until you touch the mouse or the
# keyboard. Without one it plays on a virtual display for a while and leaves
# screenshots in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
# A screen saver is silent until its setup dialog says otherwise; the demo's
# own settings (not yours) turn the sound on. The sound server's cookie stays
# where it was.
if [ -z "${PULSE_COOKIE:-}" ] && [ -f "${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie" ]; then
  export PULSE_COOKIE="${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie"
fi
export XDG_CONFIG_HOME="$PWD/build/demo-config"
mkdir -p "$XDG_CONFIG_HOME/vistrola"
printf '[Settings]\nSilent=0\nHideMouseCursor=1\n' > "$XDG_CONFIG_HOME/vistrola/vistrola.ini"

rm -rf build/sample
build/bin/make-sample-show build/sample >/dev/null
build/bin/vistrola-tool pack build/bin/vistrola build/sample -o build/bin/vistrola-sample
echo "packaged player: build/bin/vistrola-sample"
# What the package holds, read exactly as a screen-saver run reads it.
QT_QPA_PLATFORM=offscreen build/bin/vistrola-sample --describe
# The same show as a video that plays anywhere.
mkdir -p build/demo-export
QT_QPA_PLATFORM=offscreen build/bin/vistrola-tool export build/bin/vistrola-sample \
  -o build/demo-export/sample.mp4 --size 1280x720
echo "video: build/demo-export/sample.mp4"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "playing full-screen with sound: move the mouse or press a key to end"
  exec build/bin/vistrola-sample /s
fi

echo "no display: playing on a virtual display, screenshots go to build/demo/"
rm -rf build/demo && mkdir -p build/demo
Xvfb :93 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=:93 build/bin/vistrola-sample /s &
player=$!
for i in $(seq -w 1 12); do
  sleep 2
  DISPLAY=:93 import -window root "build/demo/shot-$i.png" 2>/dev/null || true
done
kill -TERM $player
wait $player || true
echo "screenshots: $(ls build/demo | wc -l) in build/demo/"
