#!/bin/sh
# scan_memory.sh <build-dir> [sheets] [scanimage options...]
# Memory of a whole duplex batch: scanimage scans <sheets> A4 sheets (300 dpi
# colour JPEG by default) from the simulator through the backend installed
# from <build-dir>, and the resident memory of the scanimage process (the
# backend, its image libraries and the simulator, which runs inside it) is
# read every 50 ms beside the number of pages written so far. Reports the
# peak (VmHWM), the resident memory when each tenth of the pages had been
# written, and the memory held at the end of the batch.
# MODEL=<model> as for scan_timing.sh (default qx-8724).
# DRAVO_INI="Key=Value ..." writes those lines into the private dravo.ini
# (for example ImgAccCount=2); GLIBC_TUNABLES and MALLOC_* variables are
# handed to scanimage; CPUS=<list> runs scanimage under taskset -c <list>.
# Pages are removed as soon as the next one is written, so the disk holds
# at most two. Installs into a private mount and IPC namespace (needs root).
set -eu
build=$(cd "$1" && pwd); shift
sheets=${1:-100}; [ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- --mode Color --resolution 300 --jpeg=yes
model=${MODEL:-qx-8724}
batch=$(cd "$(dirname "$0")" && pwd)/scan_batch.sh
. "$batch"
scan_batch_prepare "$build" "$sheets" "$model"
unshare -m -i --propagation private sh -c '
  set -e
  work=$1; build=$2; sim=$3; sanelib=$4; model=$5; batch=$6; shift 6
  . "$batch"
  scan_batch_mount "$work" "$build" "$sanelib"
  for line in ${DRAVO_INI:-}; do echo "$line" >> /opt/dravo/etc/dravo.ini; done
  cd "$work/out"
  run=""
  [ -n "${CPUS:-}" ] && run="taskset -c $CPUS"
  start=$(date +%s%N)
  SANE_CONFIG_DIR="$work/sane" DRAVO_SIM_CONFIG="$work/scenario.ini" LD_PRELOAD="$sim" \
    $run scanimage -d "dravo:$model:001:005" --source Adf-duplex --batch="$work/out/page%d.pnm" "$@" \
    2> "$work/scanimage.err" &
  scan=$!
  # "<pages written> <VmRSS kB> <VmHWM kB>" every 50 ms; a page is removed
  # once the next one exists (scanimage has closed it then).
  : > "$work/samples.txt"
  pages=0
  while kill -0 $scan 2> /dev/null; do
    while [ -e "$work/out/page$((pages + 1)).pnm" ]; do
      [ $pages -gt 0 ] && rm -f "$work/out/page$pages.pnm"
      pages=$((pages + 1))
    done
    awk -v p=$pages "/VmRSS/ { r = \$2 } /VmHWM/ { h = \$2 } END { if (r) print p, r, h }" \
      /proc/$scan/status >> "$work/samples.txt" 2> /dev/null || true
    sleep 0.05
  done
  wait $scan || true
  wall_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  images=$(sed -n "s/.*Batch terminated, \([0-9]*\) pages scanned.*/\1/p" "$work/scanimage.err")
  images=${images:-0}
  [ "$images" -gt 0 ] || tail -3 "$work/scanimage.err"
  awk -v n="$images" -v w="$wall_ms" "
    { p[NR] = \$1; r[NR] = \$2; if (\$3 > h) h = \$3 }
    END {
      printf \"images %d wall_ms %d peak_mb %.0f\n\", n, w, h / 1024
      # the largest resident size seen while each tenth of the pages was made
      printf \"resident_mb_by_tenth\"
      for (t = 1; t <= 10; t++) {
        m = 0
        for (i = 1; i <= NR; i++) if (p[i] * 10 < n * t && p[i] * 10 >= n * (t - 1) && r[i] > m) m = r[i]
        printf \" %.0f\", m / 1024
      }
      printf \"\nresident_mb_at_end %.0f\n\", r[NR] / 1024
    }" "$work/samples.txt"
  [ -z "${KEEP_SAMPLES:-}" ] || cp "$work/samples.txt" "$KEEP_SAMPLES"
' scan-memory "$work" "$build" "$sim" "$sanelib" "$model" "$batch" "$@"
