#!/usr/bin/env bash
# Runs every libFuzzer program of a build tree (configured with -DKX_FUZZ=ON)
# for a bounded time under ASan+UBSan, seeded from its corpus; any crash, leak,
# timeout or allocation over the caps fails.  Usage: scripts/fuzz.sh BUILD_DIR
#
#   KX_FUZZ_BUDGET   seconds for the whole step (default 180)
#   KX_FUZZ_SECONDS  ceiling per target (default 60)
#   KX_FUZZ_JOBS     targets run at once (default: nproc)
#   KX_FUZZ_SEED     libFuzzer's random seed (default 1; 0 draws one)
# A fixed seed makes a run repeat the inputs of any earlier run of the same
# code that got at least as far, so CI never fails on a fault a developer's
# run could not have shown; search wider by hand with KX_FUZZ_SEED=0.
# A failing input is left in BUILD_DIR/fuzz-out/<name>/; once mended, copy it
# to tests/fuzz/<name>/ so that the ordinary tests replay it for good.
#
# A fault that overwrites the stack can also wreck what lies above it (the
# environment), and ASan's symbolizer, started from there, then kills the
# process before libFuzzer writes the input. So the run itself unwinds by
# frame pointers and does not symbolize; each kept input is then replayed
# once with symbolization for a readable report (replay.log).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build-asan}" && pwd)
budget=${KX_FUZZ_BUDGET:-180}
ceiling=${KX_FUZZ_SECONDS:-60}
jobs=${KX_FUZZ_JOBS:-$(nproc)}
seed=${KX_FUZZ_SEED:-1}

mapfile -t targets < <(find "$build" -maxdepth 8 -type f -name 'fuzzer_*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzzer_* programs in $build (configure with -DKX_FUZZ=ON)" >&2
  exit 1
fi
# Rounds of `jobs` targets share the budget.
rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
seconds=$(( budget / rounds ))
[ "$seconds" -gt "$ceiling" ] && seconds=$ceiling
[ "$seconds" -lt 5 ] && seconds=5
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $jobs at a time"

out="$build/fuzz-out"
rm -rf "$out"
mkdir -p "$out"

run_one() {
  local exe=$1 name dir seeds
  name=$(basename "$exe"); name=${name#fuzzer_}
  dir="$out/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  seeds="$build/fuzz/$name.seeds"
  if [ -f "$seeds" ]; then
    while IFS= read -r s; do
      if [ -d "$s" ]; then find "$s" -type f -exec cp -t "$dir/corpus" {} + 2>/dev/null || true
      elif [ -f "$s" ]; then cp "$s" "$dir/corpus/"; fi
    done < "$seeds"
  fi
  # Each target's cap on one allocation is set where it is registered
  # (kx_add_fuzz MALLOC_LIMIT_MB), which its replay test applies too.
  local malloc_limit=1024
  [ -f "$build/fuzz/$name.malloc_limit_mb" ] && malloc_limit=$(<"$build/fuzz/$name.malloc_limit_mb")
  local rc=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:fast_unwind_on_fatal=1:symbolize=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" "$dir/corpus" -seed="$seed" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -malloc_limit_mb="$malloc_limit" -max_len=65536 -print_final_stats=1 -close_fd_mask=1 \
      -artifact_prefix="$dir/artifacts/" >"$dir/log" 2>&1 || rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    printf 'fuzz %-24s ok      %12s executions\n' "$name" "${execs:-?}"
  else
    printf 'fuzz %-24s FAILED  %12s executions (exit %d)\n' "$name" "${execs:-?}" "$rc"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$dir/log" | head -20 | sed 's/^/    /'  || true
    local input
    for input in "$dir"/artifacts/*; do
      [ -f "$input" ] || continue
      echo "    input: $input"
      # In a subshell, so that the shell's own note of a killed process goes to the log too.
      (ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        timeout 60 "$exe" -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" "$input"; true) >>"$dir/replay.log" 2>&1
    done
    if [ -f "$dir/replay.log" ]; then
      grep -E '^ +#[0-9]+ ' "$dir/replay.log" | head -8 | sed 's/^/    replay: /' || true
    else
      echo "    no input was kept: see $dir/log"
    fi
    return 1
  fi
}

failed=0
pids=()
names=()
for exe in "${targets[@]}"; do
  run_one "$exe" &
  pids+=($!)
  names+=("$exe")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: FAILED (logs and inputs under $out)"
  exit 1
fi
echo "fuzz: all targets ran clean"
