#!/bin/sh
# scan_timing.sh <build-dir> [sheets] [scanimage options...]
# Whole-scan timing: scanimage scans <sheets> duplex A4 sheets (300 dpi
# colour JPEG by default) from the simulator through the backend installed
# from <build-dir>, and reports milliseconds per image with the simulator's
# own rendering time subtracted (the simulator writes it to DRAVO_SIM_TIMING),
# in wall time and in CPU time, and the peak memory of the scanimage process.
# MODEL=<model> scans with another simulated model than qx-3706wu (any model
# of common/usbids/dravo_usb_ids.h, e.g. qx-8724 or qx-8134).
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
batch=$(cd "$(dirname "$0")" && pwd)/scan_batch.sh
. "$batch"
scan_batch_prepare "$build" "$sheets" "$model"
unshare -m -i --propagation private sh -c '
  set -e
  work=$1; build=$2; sim=$3; sanelib=$4; model=$5; batch=$6; shift 6
  . "$batch"
  scan_batch_mount "$work" "$build" "$sanelib"
  cd "$work/out"
  times > "$work/times-before.txt"
  start=$(date +%s%N)
  SANE_CONFIG_DIR="$work/sane" DRAVO_SIM_CONFIG="$work/scenario.ini" DRAVO_SIM_TIMING="$work/sim-timing.txt" \
    LD_PRELOAD="$sim" /usr/bin/time -f "%M" -o "$work/maxrss.txt" \
    scanimage -d "dravo:$model:001:005" --source Adf-duplex --batch="$work/out/page%d.pnm" "$@" \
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
  children_ms() {
    awk "NR == 2 { n = split(\$0, t, \" \"); s = 0
      for (i = 1; i <= n; i++) { split(t[i], p, \"m\"); s += p[1] * 60 + p[2] }
      printf \"%.0f\", s * 1000 }" "$1"
  }
  cpu_ms=$(( $(children_ms "$work/times-after.txt") - $(children_ms "$work/times-before.txt") ))
  images=$(sed -n "s/.*Batch terminated, \([0-9]*\) pages scanned.*/\1/p" "$work/scanimage.err")
  images=${images:-0}
  sim_ms=$(awk "{ s += \$2 } END { printf \"%.0f\", s }" "$work/sim-timing.txt" 2>/dev/null || echo 0)
  # The simulator CPU time beside its wall time (a third column; an older
  # simulator wrote wall time only).
  sim_cpu_ms=$(awk "{ s += (NF >= 3 ? \$3 : \$2) } END { printf \"%.0f\", s }" "$work/sim-timing.txt" 2>/dev/null || echo 0)
  wall_ms=$(( (end - start) / 1000000 ))
  peak_mb=$(awk "END { printf \"%.0f\", \$1 / 1024 }" "$work/maxrss.txt" 2>/dev/null || echo 0)
  echo "images $images wall_ms $wall_ms cpu_ms $cpu_ms simulator_ms $sim_ms simulator_cpu_ms $sim_cpu_ms peak_mb $peak_mb"
  # Resident megabytes at each tenth of the run.
  awk "{ r[NR] = \$1 } END { if (NR) { printf \"resident_mb\"; for (i = 1; i <= 10; i++) printf \" %.0f\", r[int(NR * i / 10)] / 1024; print \"\" } }" "$work/rss.txt"
  if [ "$images" -gt 0 ]; then
    awk -v w="$wall_ms" -v c="$cpu_ms" -v s="$sim_ms" -v sc="$sim_cpu_ms" -v n="$images" \
      "BEGIN { printf \"per image: %.1f ms wall, %.1f ms without the simulator; CPU %.1f ms, %.1f ms without the simulator\n\", w / n, (w - s) / n, c / n, (c - sc) / n }"
  else
    tail -3 "$work/scanimage.err"
  fi
' scan-timing "$work" "$build" "$sim" "$sanelib" "$model" "$batch" "$@"
