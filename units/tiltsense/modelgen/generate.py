#!/usr/bin/python3
"""Regenerates the orientation unit's committed model files. Run by hand
(cmake --build <dir> --target regen_tiltsense_models), never by the build or
CI; modelgen/setup-deps installs what it needs. Fixed seeds and one thread
make a re-run reproduce the same bytes with the same package versions."""
import argparse
import json
import os
import subprocess

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import cv2  # noqa: E402

cv2.setNumThreads(1)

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
    ap.add_argument("--only", choices=["detector", "net"], default=None)
    ap.add_argument("--engine", choices=[e[0] for e in train_net.ENGINES], default=None,
                    help="with --only net: train this network alone (two runs may go side by side)")
    args = ap.parse_args()
    dic = os.path.join(args.out, "dic_DL")
    manifest_path = os.path.join(dic, "MANIFEST.json")
    manifest = {}
    packages = package_versions(
        ["python3-numpy", "python3-opencv", "python3-pil", "python3-torch", "fonts-dejavu-core",
         "fonts-noto-core", "fonts-noto-cjk", "fonts-liberation", "fonts-urw-base35"])
    detector, networks = None, None
    if args.only in (None, "detector"):
        report = train_detector.main(dic, os.path.join(args.out, "tests", "data", "detector"))
        detector = {"seed": 62, "window": [train_detector.WIN_W, train_detector.WIN_H],
                    "stages": train_detector.STAGES, "evaluation": report,
                    "train_fonts": train_detector.lr.TRAIN_FONTS, "held_out_fonts": train_detector.lr.HELD_OUT_FONTS}
    if args.only in (None, "net"):
        report = train_net.main(dic, os.path.join(args.out, "tests", "data", "net"), only=args.engine)
        networks = {"seed": 64, "epochs": train_net.EPOCHS, "input": [1, 21, 81],
                    "windows_per_line": train_net.WINDOWS_PER_LINE, "trimmed_share": train_net.nd.TRIMMED_SHARE,
                    "classes": train_net.nd.CATEGORY, "evaluation": report,
                    "train_fonts": train_net.nd.NET_TRAIN_FONTS, "varied_print_train_fonts": train_net.nd.VARIED_TRAIN_FONTS,
                    "varied_print": {"heavy": train_net.nd.HEAVY_SHARE, "skew": train_net.nd.SKEW_SHARE,
                                     "small": train_net.nd.SMALL_SHARE, "max_skew_deg": train_net.nd.MAX_SKEW_DEG,
                                     "small_box": list(train_net.nd.SMALL_BOX)},
                    "held_out_fonts": train_net.lr.HELD_OUT_FONTS}
    os.makedirs(dic, exist_ok=True)
    # Read late: a run beside this one may have written its part meanwhile.
    if os.path.exists(manifest_path):
        manifest = json.load(open(manifest_path))
    manifest["packages"] = packages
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
