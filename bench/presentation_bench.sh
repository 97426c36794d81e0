#!/usr/bin/env bash
# Presentation timings on a virtual display (Xvfb, 1920 x 1080), as ratios
# measured side by side in one run:
#  1. process start to the first slide fully on screen, for a packaged show of
#     20 slides of 12-megapixel JPEGs, against `unzip` of the same archive plus
#     `djpeg` of the first picture (goal: at most 1.5);
#  2. a 2 s blend at 1920 x 1080: frames put on screen as a share of a 60 Hz
#     display's frames over the same time (goal: at least 0.9).
# Usage: bench/presentation_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in Xvfb ffmpeg zip unzip djpeg; do
  command -v $tool >/dev/null || { echo "presentation_bench: $tool is needed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'kill ${xvfb:-0} 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work

mkdir -p "$work/show"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=4000x3000:rate=1 -frames:v 20 -q:v 3 "$work/show/pic%02d.jpg"
"$build/bin/make-sample-show" --bench "$work/show" 20
(cd "$work/show" && zip -q -0 ../show.zip VSTRFSS.bld && zip -q ../show.zip pic*.jpg)
"$build/bin/vistrola-tool" pack "$build/bin/vistrola" "$work/show.zip" -o "$work/Bench.scr"

display=:$((200 + $$ % 500))
Xvfb $display -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

reference=()
player=()
frames=()
for run in 1 2 3; do
  rm -rf "$work/ref"
  t0=$(now_ms)
  unzip -q -o "$work/show.zip" -d "$work/ref"
  djpeg "$work/ref/pic01.jpg" >/dev/null
  reference+=($(( $(now_ms) - t0 )))

  trace="$work/trace.$run"
  t0=$(now_ms)
  VISTROLA_TRACE=$trace DISPLAY=$display TMPDIR=$work "$work/Bench.scr" /s &
  pid=$!
  until grep -q '^slide-shown .* 0$' "$trace" 2>/dev/null; do sleep 0.01; done
  player+=($(( $(now_ms) - t0 )))
  until grep -q '^transition .* 0 2000 ' "$trace" 2>/dev/null; do sleep 0.05; done
  frames+=($(awk '$1 == "transition" && $3 == 0 {print $5; exit}' "$trace"))
  kill -TERM $pid; wait $pid || true
  [ $run = 1 ] && { echo "marks of the first run (ms since main):"; sed "s/^/  /" "$trace" | head -8; }
done

ref=$(printf '%s\n' "${reference[@]}" | median)
first=$(printf '%s\n' "${player[@]}" | median)
shown=$(printf '%s\n' "${frames[@]}" | median)
echo "first slide on screen: ${first} ms; unzip + djpeg: ${ref} ms; ratio $(awk -v a=$first -v b=$ref 'BEGIN {printf "%.2f", a / b}') (goal <= 1.5)"
echo "2 s blend at 1920x1080: ${shown} frames shown of 120 at 60 Hz; share $(awk -v a=$shown 'BEGIN {printf "%.2f", a / 120}') (goal >= 0.9)"
