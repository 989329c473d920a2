#!/bin/sh
# scan_timing.sh <build-dir> [sheets] [scanimage options...]
# Whole-scan timing: scanimage scans <sheets> duplex A4 sheets (300 dpi
# colour JPEG by default) from the simulator through the backend installed
# from <build-dir>, and reports milliseconds per image with the simulator's
# own rendering time subtracted (the simulator writes it to DRAVO_SIM_TIMING),
# in wall time and in CPU time, and the peak memory of the scanimage process.
# First it names the CPU, the instruction level the image code runs at
# (DRAVO_SIMD caps it, see common/rowcode/row_code.h) and the load average.
# MODEL=<model> scans with another simulated model than qx-3706wu (any model
# of common/usbids/dravo_usb_ids.h, e.g. qx-8724 or qx-8134).
# SOURCE=Adf-front scans the fronts only (default Adf-duplex): with the demo's
# stack, whose backs are blank, that is the cost of a printed side.
# PAGES=demo feeds the demo's stack, PACE=<n> paces the feeder (see
# scan_batch.sh); with a paced feeder it reports how long the feeder stood
# waiting for the driver (the simulator's feeder_idle notes).
# CALLGRIND=<file> runs scanimage under callgrind (instruction counts; slow)
# and reports the instructions per image without the simulator's rendering;
# PERF=<file> records it with perf record (options PERF_OPTIONS, default -g).
# INSTALLED=<folder> takes the package from a staged install (see
# scan_batch.sh); the simulator comes from <build-dir>. KEEP=1 keeps the work
# folder.
# It installs into a private mount and IPC namespace, like dev-check, so it
# never touches the machine's /opt/dravo or SANE folders. Needs root.
# The pages go to the work folder and are removed at the end: scanimage
# writes each batch page to "<name>.part" and renames it over <name>, so a
# device name such as /dev/null would be replaced by a plain file.
set -eu
build=$(cd "$1" && pwd); shift
sheets=${1:-20}; [ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- --mode Color --resolution 300 --jpeg=yes
model=${MODEL:-qx-3706wu}
SOURCE=${SOURCE:-Adf-duplex}; export SOURCE
[ -n "${INSTALLED:-}" ] && INSTALLED=$(cd "$INSTALLED" && pwd) && export INSTALLED
callgrind=${CALLGRIND:+$(realpath -m "$CALLGRIND")}
perfdata=${PERF:+$(realpath -m "$PERF")}

# The level the image code runs at: the best of the CPU's, capped by DRAVO_SIMD.
flags=$(grep -m1 '^flags' /proc/cpuinfo)
level=plain
case " $flags " in *" avx2 "*) case " $flags " in *" fma "*) level=avx2 ;; esac ;; esac
case " $flags " in *" avx512f "*) case " $flags " in *" avx512bw "*) case " $flags " in *" avx512vbmi "*)
  [ $level = avx2 ] && level=avx512 ;; esac ;; esac ;; esac
case "${DRAVO_SIMD:-}" in
  plain) level=plain ;;
  avx2) [ $level = avx512 ] && level=avx2 ;;
esac
# Valgrind's processor has no AVX-512.
[ -n "$callgrind" ] && [ $level = avx512 ] && level=avx2
echo "cpu $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1), $(nproc) processors; simd $level; load $(cut -d' ' -f1-3 /proc/loadavg)"

batch=$(cd "$(dirname "$0")" && pwd)/scan_batch.sh
. "$batch"
scan_batch_prepare "$build" "$sheets" "$model"
unshare -m -i --propagation private sh -c '
  set -e
  work=$1; build=$2; sim=$3; sanelib=$4; model=$5; batch=$6; callgrind=$7; perfdata=$8; shift 8
  . "$batch"
  scan_batch_mount "$work" "$build" "$sanelib"
  cd "$work/out"
  run="/usr/bin/time -f %M_%R -o $work/maxrss.txt"
  [ -n "$callgrind" ] && run="valgrind --tool=callgrind --callgrind-out-file=$callgrind"
  [ -n "$perfdata" ] && run="perf record -q ${PERF_OPTIONS:--g} -o $perfdata"
  times > "$work/times-before.txt"
  start=$(date +%s%N)
  SANE_CONFIG_DIR="$work/sane" DRAVO_SIM_CONFIG="$work/scenario.ini" DRAVO_SIM_TIMING="$work/sim-timing.txt" \
    LD_PRELOAD="$sim" $run \
    scanimage -d "dravo:$model:001:005" --source "$SOURCE" --batch="$work/out/page%d.pnm" "$@" \
    2> "$work/scanimage.err" &
  timer=$!
  # The resident memory of scanimage once a second, to see whether it grows.
  : > "$work/rss.txt"
  while kill -0 $timer 2> /dev/null; do
    scan=$(pgrep -P $timer | head -1)
    # scanimage may end between the two looks: a failed read must not end
    # this script (set -e) before it reports.
    [ -n "$scan" ] && { awk "/VmRSS/ { print \$2 }" /proc/$scan/status >> "$work/rss.txt" 2> /dev/null || true; }
    sleep 1
  done
  wait $timer || true
  end=$(date +%s%N)
  # CPU of the scan (user + system of scanimage): on a loaded machine the
  # wall time says more about the other processes than about the driver.
  # The simulator logs wall time, so CPU less it is a slight underestimate
  # while the simulator renders (the first sheets; later ones are cached).
  times > "$work/times-after.txt"
  children_ms() {  # user + system, or one of them (field 1 or 2)
    awk -v only="${2:-0}" "NR == 2 { n = split(\$0, t, \" \"); s = 0
      for (i = 1; i <= n; i++) if (!only || i == only) { split(t[i], p, \"m\"); s += p[1] * 60 + p[2] }
      printf \"%.0f\", s * 1000 }" "$1"
  }
  cpu_ms=$(( $(children_ms "$work/times-after.txt") - $(children_ms "$work/times-before.txt") ))
  system_ms=$(( $(children_ms "$work/times-after.txt" 2) - $(children_ms "$work/times-before.txt" 2) ))
  images=$(sed -n "s/.*Batch terminated, \([0-9]*\) pages scanned.*/\1/p" "$work/scanimage.err")
  images=${images:-0}
  timing() {  # the sum of one column of the simulator notes of the given kinds
    awk -v kinds="$1" -v col="$2" "BEGIN { split(kinds, k, \",\"); for (i in k) want[k[i]] = 1 }
      want[\$1] { s += (NF >= col ? \$col : \$2) } END { printf \"%.0f\", s }" "$work/sim-timing.txt" 2>/dev/null || echo 0
  }
  sim_ms=$(timing render,cached 2)
  # The simulator CPU time beside its wall time (a third column; an older
  # simulator wrote wall time only).
  sim_cpu_ms=$(timing render,cached 3)
  wall_ms=$(( (end - start) / 1000000 ))
  peak_mb=$(awk -F_ "END { printf \"%.0f\", \$1 / 1024 }" "$work/maxrss.txt" 2>/dev/null || echo 0)
  # Minor page faults of scanimage (a huge page counts once).
  faults=$(awk -F_ "END { printf \"%.0f\", \$2 }" "$work/maxrss.txt" 2>/dev/null || echo 0)
  echo "images $images wall_ms $wall_ms cpu_ms $cpu_ms (system $system_ms) simulator_ms $sim_ms simulator_cpu_ms $sim_cpu_ms peak_mb $peak_mb faults $faults"
  # Resident megabytes at each tenth of the run.
  awk "{ r[NR] = \$1 } END { if (NR) { printf \"resident_mb\"; for (i = 1; i <= 10; i++) printf \" %.0f\", r[int(NR * i / 10)] / 1024; print \"\" } }" "$work/rss.txt"
  if grep -q "^feeder_idle " "$work/sim-timing.txt" 2>/dev/null; then
    sheets=$(grep -c "^\[sheet\]" "$work/scenario.ini")
    # A wait of more than a tenth of the time of a sheet is the feeder held back
    # (by the workers, or the front-end); shorter ones are the host
    # sending its commands between two sheets.
    awk -v w="$wall_ms" -v n="$sheets" -v pace="$PACE" "\$1 == \"feeder_idle\" { s += \$2; if (\$2 > m) m = \$2
        if (\$2 > 6000 / pace) { k++; held += \$2 } }
      END { printf \"feeder: %.0f sheets a minute over the whole run; idle %.0f ms in all (longest %.0f ms), held back before %d of %d sheets for %.0f ms\n\",
            n * 60000 / w, s, m, k, n - 1, held }" "$work/sim-timing.txt"
  fi
  if [ -n "$callgrind" ] && [ "$images" -gt 0 ]; then
    total=$(callgrind_annotate "$callgrind" 2>/dev/null | awk "/PROGRAM TOTALS/ { gsub(\",\", \"\", \$1); print \$1; exit }")
    rendering=$(callgrind_annotate --inclusive=yes "$callgrind" 2>/dev/null |
      awk "/RenderSideCached/ { gsub(\",\", \"\", \$1); print \$1; exit }")
    awk -v t="${total:-0}" -v r="${rendering:-0}" -v n="$images" \
      "BEGIN { printf \"callgrind: %.0f M instructions, %.0f M without the simulator rendering, %.1f M per image\n\", t / 1e6, (t - r) / 1e6, (t - r) / n / 1e6 }"
  fi
  if [ "$images" -gt 0 ]; then
    awk -v w="$wall_ms" -v c="$cpu_ms" -v s="$sim_ms" -v sc="$sim_cpu_ms" -v n="$images" \
      "BEGIN { printf \"per image: %.1f ms wall, %.1f ms without the simulator; CPU %.1f ms, %.1f ms without the simulator\n\", w / n, (w - s) / n, c / n, (c - sc) / n }"
  else
    tail -3 "$work/scanimage.err"
  fi
  echo "load $(cut -d" " -f1-3 /proc/loadavg) at the end"
' scan-timing "$work" "$build" "$sim" "$sanelib" "$model" "$batch" "$callgrind" "$perfdata" "$@"
