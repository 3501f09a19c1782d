#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/
# (installing clang and its fuzzer runtime when they are missing, with
# apt-get as root or through sudo; without either it says what to install;
# apt-get's output goes to build-logs/install.log) and runs
# them all at once, each for FUZZ_SECONDS seconds (20 unless set). Prints one
# line per target with its executions; fails when a target finds a crash,
# and leaves the input in build-fuzz/crashes/ and the report in
# build-fuzz/logs/. Each target's corpus grows in build-fuzz/corpus/, seeded
# from tests/fuzz/seeds/ and, for the targets that read syntax, from the
# corpus of syntax files in ../shared/corpus/files when it is there.
#   FUZZ_SECONDS=600 bash tools/fuzz.sh
#   FUZZ_TARGETS="keys_fuzz encoding_fuzz" bash tools/fuzz.sh
# Rerun a crash: build-fuzz/tests/fuzz/<target> build-fuzz/crashes/<file>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

install_missing cmake make clang libclang-rt-dev

build=build-fuzz
seconds=${FUZZ_SECONDS:-20}
read -r -a targets <<<"${FUZZ_TARGETS:-command_line_fuzz file_reader_fuzz clip_split_fuzz \
converter_fuzz console_fuzz keys_fuzz encoding_fuzz names_fuzz clip_round_trip_fuzz \
syntax_judge_fuzz}"
syntax_corpus=../shared/corpus/files

mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMDWRAP_FUZZ=ON -DCMDWRAP_TESTS=OFF \
         -DCMDWRAP_WERROR=ON &&
       cmake --build "$build" -j"$jobs" --target "${targets[@]}"; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  echo "fuzz: the build failed (log: $build/build.log)"
  exit 1
fi

mkdir -p "$build/crashes" "$build/logs"
pids=()
for target in "${targets[@]}"; do
  corpus=("$build/corpus/$target")
  mkdir -p "${corpus[0]}"
  [ -d "tests/fuzz/seeds/$target" ] && corpus+=("tests/fuzz/seeds/$target")
  # Inputs are kept short, for speed; longer seeds are cut. The reader needs
  # room for a line over 32767 bytes, the splitter for 2001 lines.
  max_len=4096
  case "$target" in
    file_reader_fuzz) max_len=33000 ;;
    clip_split_fuzz | converter_fuzz | clip_round_trip_fuzz) max_len=8192 ;;
  esac
  case "$target" in
    file_reader_fuzz | clip_split_fuzz | converter_fuzz | clip_round_trip_fuzz)
      [ -d "$syntax_corpus" ] && corpus+=("$syntax_corpus") ;;
  esac
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "${corpus[@]}" \
    >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
  target=${targets[$k]}
  log="$build/logs/$target.log"
  status=0
  wait "${pids[$k]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if ((status == 0)); then
    printf '%-18s %10s runs %8s exec/s in %ss\n' "$target" "${runs:-?}" "${speed:-?}" "$seconds"
  else
    failed=1
    printf '%-18s FAILED (exit %s) after %s runs\n' "$target" "$status" "${runs:-?}"
    grep -E -m 12 'property failed|ERROR|runtime error|SUMMARY|Test unit written' "$log" | sed 's/^/  /'
  fi
done
if ((failed)); then
  echo "fuzz: a target failed; the inputs are in $build/crashes/, the reports in $build/logs/"
  exit 1
fi
