#!/usr/bin/env bash
# The long runs: each target runs until its own process has used CPU_SECONDS of
# CPU time (user + system, read from /proc), so a run on a machine busy with other
# work counts what the fuzzer really did, not the wall clock.
#   fuzz/campaign.sh [TARGET...]          # default: every target of run.sh list
# Settings from the environment: CPU_SECONDS (1800), PARALLEL (targets at once, 1),
# NICE (19), FUZZ_BUILD (build-fuzz), SUMMARY (FUZZ_BUILD/fuzz/campaign.txt),
# FUZZ_TMPDIR (/dev/shm when writable) for the targets' scratch files.
# One line per target goes to SUMMARY: CPU and wall seconds, executions, coverage
# and "clean" or the findings' names. A target that stops by itself before its
# CPU time is up has found something; its inputs are in FUZZ_BUILD/fuzz/findings.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
out=$build/fuzz
cpu_limit=${CPU_SECONDS:-1800}
parallel=${PARALLEL:-1}
niceness=${NICE:-19}
summary=${SUMMARY:-$out/campaign.txt}
logs=$out/campaign-logs
mkdir -p "$logs"

if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < <("$root/fuzz/run.sh" list); fi

max_len() {
  case $1 in
    png|jpeg|tiff|psd) echo 65536 ;;
    module_sets|exif|icc|descriptor_json|action_file|processor) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# The whole process's resident limit, and the limit of one input's allocations.
# The processor's descriptors bring new string IDs, whose table lives as long as the
# process (a name keeps meaning the same key wherever a descriptor travels), so tens
# of millions of random inputs add up to more than 2 GB over half an hour; one input
# is still held to the usual 2 GB.
memory_limits() {
  case $1 in
    processor) echo "-rss_limit_mb=6144 -malloc_limit_mb=2048" ;;
    *) echo "-rss_limit_mb=2048" ;;
  esac
}

# CPU seconds used so far by a process (user + system), 0 once it is gone.
cpu_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  # Fields after the command name, which may hold spaces: utime is 14, stime 15.
  stat=${stat##*) }
  set -- $stat
  echo $(( (${12} + ${13}) / $(getconf CLK_TCK) ))
}

run_target() {
  local target=$1 binary=$out/fuzz_$1 log=$logs/$1.log
  [ -x "$binary" ] || { echo "$target: not built" >>"$summary"; return; }
  mkdir -p "$out/work/$target" "$out/findings/$target"
  local before
  before=$(ls "$out/findings/$target" | wc -l)
  local start=$SECONDS
  # The image targets write each input to a scratch file: on a memory file system
  # that costs no disk waits, so the CPU limit is reached sooner in wall time.
  local scratch=${FUZZ_TMPDIR:-/dev/shm}
  [ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
  TMPDIR=$scratch nice -n "$niceness" "$binary" -max_len="$(max_len "$target")" $(memory_limits "$target") -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$target/" \
    "$out/work/$target" "$out/corpus/$target" >"$log" 2>&1 &
  local pid=$! used=0 reached=0
  while kill -0 "$pid" 2>/dev/null; do
    used=$(cpu_of "$pid")
    if [ "$used" -ge "$cpu_limit" ]; then reached=1; kill -INT "$pid"; break; fi
    sleep 10
  done
  wait "$pid" 2>/dev/null
  local wall=$((SECONDS - start))
  local execs cov result
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 | awk '{print $2 "/" $4}')
  local found
  found=$(ls "$out/findings/$target" | tail -n +"$((before + 1))" | tr '\n' ' ')
  if [ "$reached" = 1 ] && [ -z "$found" ]; then result=clean; else result="stopped at ${used}s CPU: ${found:-see $log}"; fi
  printf '%s\tcpu %ss\twall %ss\texecs %s\tcov/ft %s\t%s\n' "$target" "$used" "$wall" "${execs:-?}" "${cov:-?}" \
    "$result" >>"$summary"
}

# Up to PARALLEL targets at a time, each started as the previous ones finish.
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 5; done
  run_target "$target" &
done
wait
