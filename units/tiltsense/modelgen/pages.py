#!/usr/bin/python3
"""Renders the orientation unit's validation or test pages: upright colour
pages set in the faces of one set (fontsets), printed and scanned as
printscan draws it (8-16 pt, 150-600 dpi, paper tints, coloured ink, ink
spread, skew, blur, noise), saved as JPEG as a scanner sends them. Run by
hand, like the model generators:

    /usr/bin/python3 pages.py --set validation --out /tmp/validation
    /usr/bin/python3 pages.py --set test --out /tmp/test
    /usr/bin/python3 pages.py --set validation --draw 171 --out /tmp/validation-171
    /usr/bin/python3 pages.py --set validation --draw 181 --white-on-black --out /tmp/validation-181

Writes pages.txt (one line a page: file family face script kind dpi point
paper ink skew size slice) beside the pages; the evaluation turns every page
to the four angles itself. The pages marked 1 in the slice column are the
fixed slice the accuracy test in CI runs (copied into
tests/data/testset by --slice). A fixed seed per set makes a re-run
reproduce the same pages with the same fonts and package versions."""
import argparse
import os
import shutil

import cv2
import numpy as np
from PIL import Image, ImageDraw, features

import fontsets
import linerender as lr
import printscan as ps

SEEDS = {"validation": 71, "test": 73}
SIZES_MM = {"A4": (210.0, 297.0), "A5": (148.0, 210.0)}
JPEG_QUALITY = 90
RTL = features.check("raqm")
# Pages per family and script, by set: enough to tell candidates apart on
# validation, enough per face and resolution for the test figures.
PAGES = {"validation": {"latin": 3, "cyrillic": 1, "other": 2}, "test": {"latin": 5, "cyrillic": 1, "other": 2}}
FACES = {"validation": lr.VALIDATION_FONTS, "test": lr.TEST_FONTS}
# A further draw of the validation families (--draw SEED) to tell close
# candidates apart, three Cyrillic pages a family: 41 pages hold only five
# Cyrillic ones.
PAGES_PER_DRAW = {"latin": 2, "cyrillic": 3, "other": 1}
# The sets whose third Latin page of a family is printed white on black: the
# test set, and validation draws made with --white-on-black (a third Latin
# page a family), so that choices for such pages are made on validation too.
WHITE_ON_BLACK = {"test"}


class Page:
    """Ink coverage (0 paper .. 255 ink) drawn with PIL."""

    def __init__(self, w, h):
        self.img = Image.new("L", (w, h), 0)
        self.draw = ImageDraw.Draw(self.img)
        self.w, self.h = w, h

    def text(self, xy, s, f, script):
        kwargs = {"direction": "rtl"} if script == "arabic" and RTL else {}
        self.draw.text(xy, s, fill=255, font=f, **kwargs)


def text_width(f, s, script):
    if script == "arabic" and RTL:
        return f.getlength(s, direction="rtl")
    return f.getlength(s)


def fill_line(rng, f, script, width):
    words = []
    sep = "" if script == "cjk" else " "
    while True:
        w = lr.random_text(script, rng, 1)
        trial = sep.join(words + [w])
        if text_width(f, trial, script) > width:
            return sep.join(words) if words else w
        words.append(w)


def prose(page, rng, script, spec, size, top, bottom, left, right, heading=True):
    """Paragraphs of lines from top to bottom; returns the next free row."""
    f = lr.font(spec[0], spec[1], size)
    step = int(size * rng.uniform(1.25, 1.6))
    y = top
    if heading:
        hsize = int(size * 1.5)
        hf = lr.font(spec[0], spec[1], hsize)
        s = lr.random_text(script, rng, 3)
        x = right - text_width(hf, s, script) if script == "arabic" else left
        page.text((x, y), s, hf, script)
        y += int(hsize * 2)
    while y + step < bottom:
        lines = int(rng.integers(3, 9))
        for i in range(lines):
            if y + step >= bottom:
                break
            width = right - left
            if i == lines - 1:
                width = int(width * rng.uniform(0.3, 0.8))
            s = fill_line(rng, f, script, width)
            x = right - text_width(f, s, script) if script == "arabic" else left
            page.text((x, y), s, f, script)
            y += step
        y += step // 2
    return y


def form(page, rng, spec, size, top, bottom, left, right):
    """Labelled fields and a ruled table with words and amounts in its cells."""
    f = lr.font(spec[0], spec[1], size)
    d = page.draw
    rule = max(1, size // 12)
    y = prose(page, rng, "latin", spec, size, top, top + 8 * size, left, right)
    for _ in range(3):
        label = lr.random_text("latin", rng, 2).capitalize() + ":"
        page.text((left, y), label, f, "latin")
        x0 = left + int(text_width(f, label, "latin")) + size
        d.line([(x0, y + size), (right, y + size)], fill=255, width=rule)
        y += int(size * 2.0)
    width = right - left
    cols = [left, left + int(width * 0.45), left + int(width * 0.65), left + int(width * 0.82), right]
    row_h = int(size * 2.2)
    rows = max(2, min(14, (bottom - y - 4 * size) // row_h))
    for r in range(rows + 1):
        d.line([(cols[0], y + r * row_h), (cols[-1], y + r * row_h)], fill=255, width=rule)
    for c in cols:
        d.line([(c, y), (c, y + rows * row_h)], fill=255, width=rule)
    for r in range(rows):
        for c in range(len(cols) - 1):
            cw = cols[c + 1] - cols[c] - size
            s = (fill_line(rng, f, "latin", int(cw * rng.uniform(0.5, 1.0))) if c == 0
                 else f"{rng.integers(1, 10000)}.{rng.integers(0, 100):02d}")
            page.text((cols[c] + size // 2, y + r * row_h + size // 2), s, f, "latin")
    y += rows * row_h + 2 * size
    if y + 4 * size < bottom:
        prose(page, rng, "latin", spec, size, y, bottom, left, right, heading=False)


def vertical_cjk(page, rng, spec, size, top, bottom, left, right):
    """Columns of characters read top to bottom, right to left."""
    f = lr.font(spec[0], spec[1], size)
    step_x = int(size * 1.6)
    x = right - size
    while x > left:
        chars = [c for c in lr.random_text("cjk", rng, 6) if not c.isspace()] * 6
        limit = bottom - top
        if rng.random() < 0.3:
            limit = int(limit * rng.uniform(0.3, 0.8))
        y = top
        for c in chars:
            if y + size > top + limit:
                break
            page.text((x, y), c, f, "cjk")
            y += int(size * 1.05)
        x -= step_x


def plan(which):
    """The pages of a set: (family, face, script, kind) in a fixed order."""
    rng = np.random.default_rng(SEEDS[which] + 1000)
    out = []
    for family, (s, _, scripts, _) in fontsets.FAMILIES.items():
        if s != which:
            continue
        for script in scripts:
            faces = [f for f in fontsets.faces(which, script)[family] if f in FACES[which][script]]
            if not faces:
                continue
            count = PAGES[which][script if script in ("latin", "cyrillic") else "other"]
            for k in range(count):
                face = faces[int(rng.integers(0, len(faces)))] if k else faces[0]
                kind = "prose"
                if script == "latin" and k == 1:
                    kind = "form"
                elif script == "latin" and k == 2 and which in WHITE_ON_BLACK:
                    kind = "white-on-black"
                elif script == "cjk" and k == 1:
                    kind = "vertical"
                out.append((family, face, script, kind))
    return out


def render(which, index, family, face, script, kind, rng):
    style = ps.draw(rng)
    if kind == "white-on-black":
        style["paper"], style["ink"] = tuple(int(v) for v in rng.integers(10, 60, 3)), (245, 245, 245)
        style["paper_name"], style["ink_name"] = "dark", "white"
    size_name = "A4" if rng.random() < 0.6 else "A5"
    wmm, hmm = SIZES_MM[size_name]
    dpi = style["dpi"]
    w, h = int(round(wmm / 25.4 * dpi)), int(round(hmm / 25.4 * dpi))
    size = max(6, int(round(ps.em_pixels(style))))
    margin = int(round(18 / 25.4 * dpi))
    page = Page(w, h)
    spec = face
    if kind == "form":
        form(page, rng, spec, size, margin, h - margin, margin, w - margin)
    elif kind == "vertical":
        vertical_cjk(page, rng, spec, size, margin, h - margin, margin, w - margin)
    else:
        prose(page, rng, script, spec, size, margin, h - margin, margin, w - margin)
    a = np.asarray(page.img, dtype=np.float32) / 255.0
    a = ps.skew(ps.spread(a, style["spread"] * size), style["skew"])
    rgb = ps.scan_rgb(a, style, rng)
    name = f"{which}_{index:03d}.jpg"
    return name, rgb, style, size_name


def in_slice(dpi, size_name, index):
    """The CI slice: every A5 page up to 300 dpi and every fourth A4 page
    at 150 or 200 dpi."""
    return (size_name == "A5" and dpi <= 300) or (size_name == "A4" and dpi <= 200 and index % 4 == 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--set", choices=["validation", "test"], required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--slice", default=None, help="test set: also copy the CI slice into this folder")
    ap.add_argument("--draw", type=int, default=None,
                    help="validation set: another draw of its families from this seed, with PAGES_PER_DRAW pages")
    ap.add_argument("--white-on-black", action="store_true",
                    help="validation draw: three Latin pages a family, the third printed white on black")
    args = ap.parse_args()
    if args.white_on_black and args.draw is None:
        ap.error("--white-on-black is for a validation draw")
    if args.draw is not None:
        if args.set != "validation":
            ap.error("--draw is for the validation set")
        SEEDS["validation"] = args.draw
        PAGES["validation"] = dict(PAGES_PER_DRAW)
        if args.white_on_black:
            PAGES["validation"]["latin"] = 3
            WHITE_ON_BLACK.add("validation")
    cv2.setNumThreads(1)
    os.makedirs(args.out, exist_ok=True)
    listing = ["# file family face script kind dpi point paper ink skew size slice (upright pages)"]
    for index, (family, face, script, kind) in enumerate(plan(args.set)):
        rng = np.random.default_rng([SEEDS[args.set], index])
        name, rgb, style, size_name = render(args.set, index, family, face, script, kind, rng)
        cv2.imwrite(os.path.join(args.out, name), cv2.cvtColor(rgb, cv2.COLOR_RGB2BGR),
                    [cv2.IMWRITE_JPEG_QUALITY, JPEG_QUALITY])
        face_name = os.path.splitext(os.path.basename(face[0]))[0] + (f"#{face[1]}" if face[1] else "")
        chosen = args.set == "test" and in_slice(style["dpi"], size_name, index)
        listing.append(" ".join([name, family.replace(" ", "_"), face_name.replace(" ", "_"), script, kind,
                                 str(style["dpi"]), f"{style['point']:.1f}", style["paper_name"], style["ink_name"],
                                 f"{style['skew']:.2f}", size_name, "1" if chosen else "0"]))
        print(listing[-1], flush=True)
    with open(os.path.join(args.out, "pages.txt"), "w") as f:
        f.write("\n".join(listing) + "\n")
    if args.slice:
        os.makedirs(args.slice, exist_ok=True)
        kept = [listing[0]] + [line for line in listing[1:] if line.endswith(" 1")]
        for line in kept[1:]:
            shutil.copy(os.path.join(args.out, line.split()[0]), args.slice)
        with open(os.path.join(args.slice, "pages.txt"), "w") as f:
            f.write("\n".join(kept) + "\n")


if __name__ == "__main__":
    main()
