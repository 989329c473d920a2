# Sourced by scan_timing.sh and scan_memory.sh: the simulated duplex batch
# and the private mount and IPC namespace it is scanned in.

# scan_batch_prepare <build-dir> <sheets> <model>: sets work (a temporary
# folder, removed at exit unless KEEP is set), sim and sanelib, and writes
# $work/scenario.ini: <sheets> duplex A4 sheets drawn at 300 dpi in the
# model's simulated scanner. PAGES=demo feeds the demo's stack instead
# (tests/demo: text in several sizes, a table, a photograph, skewed and turned
# pages, blank backs), drawn at DEMO_DPI (default 300) and repeated to
# <sheets>; PACE=<n> paces the feeder at n sheets a minute.
scan_batch_prepare() {
  ids=$(dirname "$0")/../common/usbids/dravo_usb_ids.h
  pid_macro=$(sed -n "s/.*X(\"$3\", *[A-Z_]*, *\([A-Z0-9_]*\)).*/\1/p" "$ids" | head -1)
  product=$(sed -n "s/#define $pid_macro *\(0x[0-9A-Fa-f]*\).*/\1/p" "$ids" | head -1)
  [ -n "$product" ] || { echo "unknown model $3" >&2; exit 2; }
  work=$(mktemp -d)
  trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
  mkdir -p "$work/opt" "$work/log" "$work/sanelib" "$work/sanecfg" "$work/sane" "$work/out" "$work/pages"
  cp -a /etc/sane.d/. "$work/sanecfg/" 2>/dev/null || true
  sanelib=/usr/lib/x86_64-linux-gnu/sane
  cp -a $sanelib/. "$work/sanelib/" 2>/dev/null || true
  rm -f "$work/sanelib/libsane-dravo"*
  echo dravo > "$work/sane/dll.conf"
  {
    printf '[scanner]\nvendor = 0xda70\nproduct = %s\nbus = 1\naddress = 5\n' "$product"
    printf 'inquiry_vendor = DRAVO\ninquiry_product = %s\ntransfer = auto\n' "$3"
    [ -n "${PACE:-}" ] && printf 'sheets_per_minute = %s\n' "$PACE"
    # The family models ask for the imprinter page: they get one without an imprinter.
    if [ "$3" != qx-3706wu ]; then
      printf 'vpd_f0 ='; i=0; while [ $i -lt 100 ]; do printf ' 00'; i=$((i + 1)); done; printf '\n'
    fi
    printf '\n'
    if [ "${PAGES:-}" = demo ]; then
      # The demo stack's sheets, cycled; its scanner section is left out.
      "$1/tests/demo/dravo_demo" scenario "$work/pages" "${DEMO_DPI:-300}" |
        awk '/^\[sheet\]/ { on = 1 } on' | sed "s#^\(front\|back\) = #\1 = $work/pages/#" > "$work/stack.ini"
      stack=$(grep -c '^\[sheet\]' "$work/stack.ini")
      i=0
      while [ $i -lt "$2" ]; do
        awk -v n=$((i % stack + 1)) '/^\[sheet\]/ { k++ } k == n' "$work/stack.ini"
        i=$((i + 1))
      done
    else
      i=0
      while [ $i -lt "$2" ]; do
        printf '[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=1\n'
        printf 'back = generated: width_mm=210 height_mm=297 seed=2\ndpi = 300\n\n'
        i=$((i + 1))
      done
    fi
  } > "$work/scenario.ini"
  sim=$(find "$1/sim" -name 'libdravosim.so' | head -1)
  mkdir -p /opt/dravo /var/log/dravo
}

# scan_batch_mount <work> <build-dir> <sanelib>, inside the new namespace:
# the package's fixed places are the work folder's, and the package is
# installed there (INSTALLED=<folder>: copied from a staged install,
# DESTDIR=<folder> cmake --install <build-dir>, so that two builds compare).
scan_batch_mount() {
  mount --bind "$1/opt" /opt/dravo
  mount --bind "$1/sanelib" "$3"
  mount --bind "$1/sanecfg" /etc/sane.d
  mount --bind "$1/log" /var/log/dravo
  mount -t tmpfs tmpfs /dev/shm
  if [ -n "${INSTALLED:-}" ]; then
    cp -a "$INSTALLED/opt/dravo/." /opt/dravo/
    cp -a "$INSTALLED$3/." "$3/"
    cp -a "$INSTALLED/etc/sane.d/." /etc/sane.d/
  else
    cmake --install "$2" > "$1/install.log"
  fi
}
