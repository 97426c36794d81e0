#!/usr/bin/env bash
# The player on a virtual display (Xvfb, 1920 x 1080), as ratios measured side
# by side in one run:
#  1. process start to the first slide on screen, for a packaged show of 20
#     slides of 12-megapixel JPEGs, against `unzip` of the same archive plus
#     `djpeg` of the first picture (goal: at most 1.3);
#  2. frames shown in a 2 s blend at 1920 x 1080 against the display's refresh
#     rate as the server reports it (60 Hz when it reports none) times 2 s
#     (goal: between 0.9 and 1.05);
#  3. the player's processor time over 30 s of the sample show against wall
#     time (goal: at most 0.25);
#  4. the longest stall of the UI thread (outside transitions) while 24-megapixel
#     slides are prepared (goal: at most 16 ms).
# Every wait has a timeout. Usage: bench/presentation_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in Xvfb ffmpeg zip unzip djpeg xrandr; do
  command -v $tool >/dev/null || { echo "presentation_bench: $tool is needed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'kill ${xvfb:-0} 2>/dev/null || true; kill ${pid:-0} 2>/dev/null || true; [ -n "${KEEP_TRACE:-}" ] && cp "$work"/trace.* /tmp/ 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work

# wait_for SECONDS COMMAND...: polls until the command succeeds; fails on timeout.
wait_for() {
  local limit=$1; shift
  local end=$(( $(date +%s) + limit ))
  until "$@" 2>/dev/null; do
    [ "$(date +%s)" -lt $end ] || { echo "presentation_bench: timed out waiting for: $*" >&2; return 1; }
    sleep 0.01
  done
}

make_show() {  # DIR SIZE COUNT
  mkdir -p "$1"
  ffmpeg -loglevel error -f lavfi -i testsrc2=size=$2:rate=1 -frames:v $3 -q:v 3 "$1/pic%02d.jpg"
  "$build/bin/make-sample-show" --bench "$1" $3
}
make_show "$work/show" 4000x3000 20
(cd "$work/show" && zip -q -0 ../show.zip VSTRFSS.bld && zip -q ../show.zip pic*.jpg)
"$build/bin/vistrola-tool" pack "$build/bin/vistrola" "$work/show.zip" -o "$work/Bench.scr"
make_show "$work/big" 6000x4000 4
"$build/bin/make-sample-show" "$work/sample" >/dev/null

display=:$((200 + $$ % 500))
Xvfb $display -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wait_for 10 xrandr --display $display
hz=$(xrandr --display $display | awk '/\*/ {for (i = 2; i <= NF; i++) if ($i ~ /\*/) {gsub(/[*+]/, "", $i); print $i; exit}}')
hz=$(awk -v h="${hz:-0}" 'BEGIN {print (h > 1 ? h : 60)}')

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
  wait_for 30 grep -q '^slide-shown .* 0$' "$trace"
  player+=($(( $(now_ms) - t0 )))
  wait_for 30 grep -q '^transition .* 0 2000 ' "$trace"
  frames+=($(awk '$1 == "transition" && $3 == 0 {print $5; exit}' "$trace"))
  kill -TERM $pid; wait $pid || true
  [ $run = 1 ] && { echo "marks of the first run (ms since main):"; sed "s/^/  /" "$trace" | head -10; }
done

# Processor time of 30 s of the sample show, from the process's own counters.
DISPLAY=$display TMPDIR=$work "$build/bin/vistrola" "$work/sample/VSTRFSS.bld" &
pid=$!
sleep 2
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
c0=$(ticks); w0=$(now_ms)
sleep 30
c1=$(ticks); w1=$(now_ms)
kill -TERM $pid; wait $pid || true
hz_clk=$(getconf CLK_TCK)
cpu=$(awk -v c=$((c1 - c0)) -v t=$hz_clk -v w=$((w1 - w0)) 'BEGIN {printf "%.2f", c / t * 1000 / w}')

# UI-thread stalls while 24-megapixel slides are prepared (gaps are traced
# only outside transitions).
trace="$work/trace.big"
VISTROLA_TRACE=$trace DISPLAY=$display TMPDIR=$work "$build/bin/vistrola" "$work/big/VSTRFSS.bld" &
pid=$!
wait_for 120 grep -q '^composed .* 3$' "$trace"
wait_for 60 grep -q '^slide-shown .* 3$' "$trace"
sleep 1
kill -TERM $pid; wait $pid || true
# A gap counts when it overlaps a preparation (prepare-start .. composed).
stall=$(awk '$1 == "prepare-start" {s[++n] = $2} $1 == "composed" {e[n] = $2}
             $1 == "ui-gap" {g[++k] = $2; d[k] = $3}
             END {for (j = 1; j <= k; j++) for (i = 1; i <= n; i++)
                    if (g[j] >= s[i] && g[j] - d[j] <= (i in e ? e[i] : 1e18) && d[j] > m) m = d[j]
                  print m + 0}' "$trace")
prepared=$(grep -c '^composed' "$trace" || true)

ref=$(printf '%s\n' "${reference[@]}" | median)
first=$(printf '%s\n' "${player[@]}" | median)
shown=$(printf '%s\n' "${frames[@]}" | median)
expected=$(awk -v h=$hz 'BEGIN {printf "%d", h * 2}')
echo "first slide on screen: ${first} ms; unzip + djpeg: ${ref} ms; ratio $(awk -v a=$first -v b=$ref 'BEGIN {printf "%.2f", a / b}') (goal <= 1.3)"
echo "2 s blend at 1920x1080: ${shown} frames shown; display ${hz} Hz x 2 s = ${expected}; ratio $(awk -v a=$shown -v b=$expected 'BEGIN {printf "%.2f", a / b}') (goal 0.9 .. 1.05)"
echo "processor time over 30 s of the sample show / wall time: ${cpu} (goal <= 0.25)"
echo "longest UI-thread stall while ${prepared} 24-megapixel slides were prepared: ${stall} ms (goal <= 16)"
