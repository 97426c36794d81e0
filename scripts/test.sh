#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in the normal
# build, once under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# tests of code that runs on several threads once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

scripts/build.sh build
(cd build && ctest --output-on-failure -j2)

scripts/build.sh build-asan -DVISTROLA_SANITIZE=ON -DVISTROLA_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j2)

# ThreadSanitizer: one entry per test program, "program:gtest filter", naming
# the tests whose code runs on several threads (the resampler's bands, the
# video player's decoder, the slide load worker, the audio engine, the slide
# prefetcher under the sequencer, the export's timeline thread). Only these
# programs are built, in a tree of their own.
TSAN_TESTS=(
  "media_tests:Resample.*:Builds/ResampleBuild.*:VideoPlayerTest.*:ImageLoadThreadTest.*:AudioEngineTest.*:AudioMixerTest.*:SoundTest.*"
  "presentation_tests:SequencerTest.*"
  "tool_tests:ShowTimelineTest.*"
)
tsan_targets=()
for entry in "${TSAN_TESTS[@]}"; do tsan_targets+=("${entry%%:*}"); done
cmake -S . -B build-tsan -G Ninja -DVISTROLA_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=thread \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target "${tsan_targets[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
for entry in "${TSAN_TESTS[@]}"; do
  build-tsan/bin/"${entry%%:*}" --gtest_filter="${entry#*:}"
done
echo "all tests passed"
