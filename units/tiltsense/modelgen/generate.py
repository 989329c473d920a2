#!/usr/bin/python3
"""Regenerates the orientation unit's committed model files. Run by hand
(cmake --build <dir> --target regen_tiltsense_models), never by the build or
CI; modelgen/setup-deps installs what it needs. Fixed seeds make a re-run
reproduce the same bytes with the same package versions and training thread
count (TILTSENSE_TRAIN_THREADS, default 2; the manifest records the count
each network was trained with)."""
import argparse
import ctypes
import json
import os
import subprocess

# Training frees each batch's tensors. By default glibc hands such large
# blocks back to the kernel and faults them in again on the next batch, which
# made an epoch about four times slower; freed memory stays in the process
# instead (glibc's option numbers; 32 MB is the largest mapping threshold it
# accepts). The arithmetic, and so the trained bytes, do not change.
M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
_libc = ctypes.CDLL("libc.so.6")
_libc.mallopt(M_TRIM_THRESHOLD, 2**31 - 1)
_libc.mallopt(M_MMAP_THRESHOLD, 32 << 20)

os.environ.setdefault("OMP_NUM_THREADS", os.environ.get("TILTSENSE_TRAIN_THREADS", "2"))
os.environ.setdefault("OPENBLAS_NUM_THREADS", os.environ.get("TILTSENSE_TRAIN_THREADS", "2"))

import cv2  # noqa: E402

cv2.setNumThreads(1)

import fontsets  # noqa: E402
import printscan  # noqa: E402
import train_detector  # noqa: E402
import train_net  # noqa: E402


def package_versions(names):
    out = {}
    for n in names:
        try:
            out[n] = subprocess.run(["dpkg-query", "-W", "-f=${Version}", n], capture_output=True,
                                    text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            out[n] = None
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True, help="units/tiltsense folder")
    ap.add_argument("--only", choices=["detector", "detector-thresholds", "net"], default=None,
                    help="detector-thresholds: set the committed detector's stage thresholds again")
    ap.add_argument("--engine", choices=[e.name for e in train_net.ENGINES], default=None,
                    help="with --only net: train this network alone (two runs may go side by side)")
    args = ap.parse_args()
    dic = os.path.join(args.out, "dic_DL")
    manifest_path = os.path.join(dic, "MANIFEST.json")
    manifest = {}
    packages = package_versions(["python3-numpy", "python3-opencv", "python3-pil", "python3-torch",
                                 "libopenblas0-openmp"] + fontsets.packages())
    detector, networks = None, None
    if args.only in (None, "detector", "detector-thresholds"):
        run = train_detector.main if args.only != "detector-thresholds" else train_detector.recalibrate
        report = run(dic, os.path.join(args.out, "tests", "data", "detector"))
        detector = {"seed": 62, "window": [train_detector.WIN_W, train_detector.WIN_H],
                    "stages": train_detector.STAGES, "evaluation": report,
                    "max_texture_accept": train_detector.MAX_TEXTURE_ACCEPT,
                    "train_faces": train_detector.lr.TRAIN_FONTS, "validation_faces": train_detector.lr.VALIDATION_FONTS}
    if args.only in (None, "net"):
        report = train_net.main(dic, os.path.join(args.out, "tests", "data", "net"), only=args.engine)
        # Each network's sizes and epochs are in its own evaluation entry.
        networks = {"seed": 64, "learning_rate": train_net.LR,
                    "schedule": train_net.SCHEDULE, "input": [1, train_net.nd.NET_H, train_net.nd.NET_W],
                    "windows_per_line": train_net.WINDOWS_PER_LINE, "trimmed_share": train_net.nd.TRIMMED_SHARE,
                    "em_pixels": list(train_net.nd.EM_RANGE), "classes": train_net.nd.CATEGORY,
                    "evaluation": report, "train_faces": train_net.lr.TRAIN_FONTS,
                    "validation_faces": train_net.lr.VALIDATION_FONTS}
    os.makedirs(dic, exist_ok=True)
    # Read late: a run beside this one may have written its part meanwhile.
    if os.path.exists(manifest_path):
        manifest = json.load(open(manifest_path))
    manifest["packages"] = packages
    # The three sets by family; the accuracy test checks its pages against
    # the first two.
    for which in fontsets.SETS:
        manifest[f"{which}_families"] = fontsets.families(which)
    manifest["reserved_packages"] = list(fontsets.RESERVED_PACKAGES)
    manifest["print_and_scan"] = {"points": list(printscan.POINT_SIZES), "dpi": list(printscan.RESOLUTIONS),
                                  "max_skew_deg": printscan.MAX_SKEW_DEG,
                                  "papers": [p[0] for p in printscan.PAPERS], "inks": [i[0] for i in printscan.INKS]}
    if detector is not None:
        manifest["detector"] = detector
    if networks is not None:
        if args.engine is not None:
            networks["evaluation"] = dict(manifest.get("networks", {}).get("evaluation", {}), **report)
        manifest["networks"] = networks
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
