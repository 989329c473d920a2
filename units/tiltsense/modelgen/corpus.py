#!/usr/bin/python3
"""Renders the orientation unit's accuracy corpus: upright gray A4 pages at
300 dpi set in faces held out of training (prose in several scripts, forms,
a page with photos, a page of three lines, white-on-black pages). Run by
hand, like the model generators:

    /usr/bin/python3 corpus.py --out ../tests/data/corpus

Writes one PNG per page and corpus.txt (file, script, kind) for the tests,
which turn every page to the four angles themselves. A fixed seed makes a
re-run reproduce the same pages with the same fonts and package versions."""
import argparse
import os

import numpy as np
from PIL import Image, ImageDraw, features

import linerender as lr

DPI = 300
PAGE_W, PAGE_H = 2480, 3508  # A4 at 300 dpi
MARGIN = 240
PAPER, INK = 238, 34
SEED = 68

HELD = lr.HELD_OUT_FONTS
RTL = features.check("raqm")


class Page:
    """Ink coverage (0 paper .. 255 ink) drawn with PIL."""

    def __init__(self):
        self.img = Image.new("L", (PAGE_W, PAGE_H), 0)
        self.draw = ImageDraw.Draw(self.img)

    def text(self, xy, s, f, script):
        kwargs = {"direction": "rtl"} if script == "arabic" and RTL else {}
        self.draw.text(xy, s, fill=255, font=f, **kwargs)

    def gray(self, rng):
        import cv2
        a = np.asarray(self.img, dtype=np.float32) / 255.0
        a = cv2.GaussianBlur(a, (0, 0), 0.6)
        g = PAPER + (INK - PAPER) * a
        # Sixteen gray levels keep the committed pages small.
        g = np.rint(g / 17.0) * 17.0
        return np.clip(g, 0, 255).astype(np.uint8)


def text_width(f, s, script):
    if script == "arabic" and RTL:
        return f.getlength(s, direction="rtl")
    return f.getlength(s)


def fill_line(rng, f, script, width):
    """Pseudo-words of the script up to the given width."""
    words = []
    sep = "" if script == "cjk" else " "
    while True:
        w = lr.random_text(script, rng, 1)
        trial = sep.join(words + [w])
        if text_width(f, trial, script) > width:
            return sep.join(words) if words else w
        words.append(w)


def prose(page, rng, script, spec, size, top=MARGIN, bottom=PAGE_H - MARGIN, left=MARGIN,
          right=PAGE_W - MARGIN, heading=True):
    """Paragraphs of horizontal lines from top to bottom; returns the next free row."""
    f = lr.font(spec[0], spec[1], size)
    step = int(size * 1.45)
    y = top
    if heading:
        hf = lr.font(spec[0], spec[1], int(size * 1.6))
        s = lr.random_text(script, rng, 3)
        x = right - text_width(hf, s, script) if script == "arabic" else left
        page.text((x, y), s, hf, script)
        y += int(size * 1.6 * 2)
    while y + step < bottom:
        lines = int(rng.integers(4, 9))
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


def vertical_cjk(page, rng, spec, size):
    """Columns of characters read top to bottom, right to left."""
    f = lr.font(spec[0], spec[1], size)
    step_x = int(size * 1.6)
    x = PAGE_W - MARGIN - size
    while x > MARGIN:
        chars = [c for c in lr.random_text("cjk", rng, 6) if not c.isspace()]
        limit = PAGE_H - 2 * MARGIN
        if rng.random() < 0.3:
            limit = int(limit * rng.uniform(0.3, 0.8))
        y = MARGIN
        for c in chars * 4:
            if y + size > MARGIN + limit:
                break
            page.text((x, y), c, f, "cjk")
            y += int(size * 1.05)
        x -= step_x


def form(page, rng, spec):
    """A form: heading, labelled fields and a ruled table with text in its cells."""
    size = 40
    f = lr.font(spec[0], spec[1], size)
    d = page.draw
    y = prose(page, rng, "latin", spec, size, bottom=MARGIN + 420)
    for _ in range(4):
        label = lr.random_text("latin", rng, 2).capitalize() + ":"
        page.text((MARGIN, y), label, f, "latin")
        x0 = MARGIN + int(text_width(f, label, "latin")) + 30
        d.line([(x0, y + size), (PAGE_W - MARGIN, y + size)], fill=255, width=3)
        y += int(size * 2.0)
    y += 40
    cols = [MARGIN, MARGIN + 700, MARGIN + 1200, MARGIN + 1600, PAGE_W - MARGIN]
    rows = 14
    row_h = 90
    for r in range(rows + 1):
        d.line([(cols[0], y + r * row_h), (cols[-1], y + r * row_h)], fill=255, width=4 if r < 2 else 2)
    for c in cols:
        d.line([(c, y), (c, y + rows * row_h)], fill=255, width=3)
    for r in range(rows):
        for c in range(len(cols) - 1):
            cw = cols[c + 1] - cols[c] - 40
            if c == 0:
                s = fill_line(rng, f, "latin", int(cw * rng.uniform(0.5, 1.0)))
            else:
                s = f"{rng.integers(1, 10000)}.{rng.integers(0, 100):02d}"
            page.text((cols[c] + 20, y + r * row_h + 20), s, f, "latin")
    y += rows * row_h + 60
    prose(page, rng, "latin", spec, size, top=y, heading=False)


def photo(page, rng, spec):
    """Prose around two photo-like areas (smooth random shading with detail)."""
    import cv2
    size = 42
    y = prose(page, rng, "latin", spec, size, bottom=900)
    boxes = [(MARGIN, y + 40, PAGE_W - MARGIN, y + 1240), (MARGIN, y + 1500, MARGIN + 1100, y + 2300)]
    cover = np.asarray(page.img).copy()
    for (l, t, r, b) in boxes:
        h, w = b - t, r - l
        low = rng.random((h // 40 + 2, w // 40 + 2)).astype(np.float32)
        shade = cv2.resize(low, (w, h), interpolation=cv2.INTER_CUBIC)
        detail = cv2.GaussianBlur(rng.random((h, w)).astype(np.float32), (0, 0), 2.0)
        v = np.clip(0.15 + 0.6 * shade + 0.5 * (detail - 0.5), 0, 1)
        cover[t:b, l:r] = np.rint(v * 255).astype(np.uint8)
    page.img = Image.fromarray(cover)
    page.draw = ImageDraw.Draw(page.img)
    f = lr.font(spec[0], spec[1], 34)
    page.text((MARGIN, boxes[0][3] + 30), fill_line(rng, f, "latin", 1400), f, "latin")
    prose(page, rng, "latin", spec, size, top=boxes[1][1], left=boxes[1][2] + 60, bottom=boxes[1][3] + 200,
          heading=False)
    prose(page, rng, "latin", spec, size, top=boxes[1][3] + 240, heading=False)


def three_lines(page, rng, spec):
    f = lr.font(spec[0], spec[1], 50)
    y = 700
    for width in (1700, 1500, 900):
        page.text((MARGIN + 100, y), fill_line(rng, f, "latin", width), f, "latin")
        y += 90


PAGES = [
    # file, script, kind, builder
    ("latin_sans", "latin", "prose", lambda p, r: prose(p, r, "latin", HELD["latin"][0], 42)),
    ("latin_serif", "latin", "prose", lambda p, r: prose(p, r, "latin", HELD["latin"][1], 46)),
    ("latin_nimbus", "latin", "prose", lambda p, r: prose(p, r, "latin", HELD["latin"][2], 50)),
    ("latin_bookman", "latin", "prose", lambda p, r: prose(p, r, "latin", HELD["latin"][3], 38)),
    ("cyrillic", "cyrillic", "prose", lambda p, r: prose(p, r, "cyrillic", HELD["cyrillic"][0], 44)),
    ("arabic", "arabic", "prose", lambda p, r: prose(p, r, "arabic", HELD["arabic"][1], 46)),
    ("cjk_horizontal", "cjk", "prose", lambda p, r: prose(p, r, "cjk", HELD["cjk"][1], 44)),
    ("cjk_vertical", "cjk", "vertical", lambda p, r: vertical_cjk(p, r, HELD["cjk"][0], 46)),
    ("hangul", "hangul", "prose", lambda p, r: prose(p, r, "hangul", HELD["hangul"][0], 44)),
    ("thai", "thai", "prose", lambda p, r: prose(p, r, "thai", HELD["thai"][0], 46)),
    ("form_table", "latin", "form", lambda p, r: form(p, r, HELD["latin"][4])),
    ("photo", "latin", "photo", lambda p, r: photo(p, r, HELD["latin"][0])),
    ("three_lines", "latin", "three-lines", lambda p, r: three_lines(p, r, HELD["latin"][1])),
    ("white_on_black_latin", "latin", "white-on-black",
     lambda p, r: prose(p, r, "latin", HELD["latin"][0], 46)),
    ("white_on_black_cyrillic", "cyrillic", "white-on-black",
     lambda p, r: prose(p, r, "cyrillic", HELD["cyrillic"][1], 46)),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True, help="the corpus folder")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = np.random.default_rng(SEED)
    listing = ["# file script kind (upright pages; the tests turn them)"]
    for name, script, kind, build in PAGES:
        page = Page()
        build(page, rng)
        gray = page.gray(rng)
        if kind == "white-on-black":
            gray = 255 - gray
        Image.fromarray(gray).save(os.path.join(args.out, name + ".png"), optimize=True)
        listing.append(f"{name}.png {script} {kind}")
    with open(os.path.join(args.out, "corpus.txt"), "w") as f:
        f.write("\n".join(listing) + "\n")


if __name__ == "__main__":
    main()
