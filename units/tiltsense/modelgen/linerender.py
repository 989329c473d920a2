"""Text lines rendered from Debian's fonts, cut the way the orientation unit
cuts its line crops. Shared by the detector and the network generators.

Everything is driven by a numpy Generator, so a fixed seed gives the same
lines on every run with the same fonts and package versions.
"""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont, features

import fontsets

# Probe characters a face must draw (not as its missing-glyph box) to serve
# a script.
_PROBES = {"latin": "agkQR", "cyrillic": "\u0436\u0449\u044b\u044d\u044f", "arabic": "\u0628\u062c\u0633",
           "thai": "\u0e01\u0e02\u0e04", "cjk": "\u4e00\u5b50\u3042", "hangul": "\uac00\ud55c"}


def covers(spec, script):
    f = ImageFont.truetype(spec[0], size=40, index=spec[1])
    missing = np.asarray(f.getmask("\uffff")).tobytes()
    return all(np.asarray(f.getmask(c)).tobytes() != missing for c in _PROBES[script])


def fonts_of(which):
    """{script: [faces]} of one of the three sets, faces that lack the
    script's letters left out."""
    fontsets.check()
    return {script: [f for f in fontsets.face_list(which, script) if covers(f, script)]
            for script in fontsets.SCRIPTS}


TRAIN_FONTS = fonts_of("train")
VALIDATION_FONTS = fonts_of("validation")
TEST_FONTS = fonts_of("test")

SCRIPTS = list(fontsets.SCRIPTS)


def _letters(ranges):
    out = []
    for lo, hi in ranges:
        out.extend(chr(c) for c in range(lo, hi + 1))
    return out


_LATIN_LOWER = "etaoinshrdlcumwfgypbvkjxqz"
_LATIN_WEIGHTS = np.array([12.7, 9.1, 8.2, 7.5, 7.0, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.8, 2.4, 2.4,
                           2.2, 2.0, 2.0, 1.9, 1.5, 1.0, 0.8, 0.15, 0.15, 0.1, 0.07])
_CYRILLIC = _letters([(0x430, 0x44F)])
_ARABIC = _letters([(0x627, 0x63A), (0x641, 0x64A)])
_THAI_CONSONANTS = _letters([(0xE01, 0xE2E)])
_THAI_MARKS = ["\u0E31", "\u0E34", "\u0E35", "\u0E36", "\u0E37", "\u0E38", "\u0E39", "\u0E48", "\u0E49"]
_THAI_VOWELS = ["\u0E32", "\u0E33", "\u0E40", "\u0E41", "\u0E42", "\u0E44"]
_KANA = _letters([(0x3042, 0x3093)])
_HAN_COMMON = _letters([(0x4E00, 0x4FFF), (0x5B50, 0x5BFF), (0x6700, 0x67FF), (0x7500, 0x75FF)])
_HANGUL = _letters([(0xAC00, 0xD7A3)])


def _word(rng, letters, lo, hi, weights=None):
    n = int(rng.integers(lo, hi + 1))
    if weights is not None:
        idx = rng.choice(len(letters), size=n, p=weights / weights.sum())
    else:
        idx = rng.integers(0, len(letters), size=n)
    return "".join(letters[i] for i in idx)


def random_text(script, rng, words):
    """A line of pseudo-words of one script."""
    out = []
    for _ in range(words):
        if script == "latin":
            w = _word(rng, _LATIN_LOWER, 1, 9, _LATIN_WEIGHTS)
            r = rng.random()
            if r < 0.15:
                w = w.capitalize()
            elif r < 0.2:
                w = w.upper()
            elif r < 0.25:
                w = str(int(rng.integers(0, 100000)))
            if rng.random() < 0.1:
                w += rng.choice([",", ".", ";", ":"])
            out.append(w)
        elif script == "cyrillic":
            w = _word(rng, _CYRILLIC, 2, 9)
            out.append(w.capitalize() if rng.random() < 0.15 else w)
        elif script == "arabic":
            out.append(_word(rng, _ARABIC, 2, 7))
        elif script == "thai":
            syll = []
            for _ in range(int(rng.integers(3, 9))):
                s = rng.choice(_THAI_CONSONANTS)
                if rng.random() < 0.4:
                    s += rng.choice(_THAI_MARKS)
                if rng.random() < 0.3:
                    s = rng.choice(_THAI_VOWELS) + s if rng.random() < 0.5 else s + rng.choice(_THAI_VOWELS)
                syll.append(s)
            out.append("".join(syll))
        elif script == "cjk":
            n = int(rng.integers(3, 12))
            out.append("".join(rng.choice(_KANA) if rng.random() < 0.35 else rng.choice(_HAN_COMMON)
                               for _ in range(n)))
        elif script == "hangul":
            out.append(_word(rng, _HANGUL, 1, 5))
        else:
            raise ValueError(script)
    sep = "" if script == "cjk" else " "
    if script == "cjk" and rng.random() < 0.5:
        return "\u3001".join(out) + "\u3002"
    return sep.join(out)


_FONT_CACHE = {}


def font(path, index, size):
    key = (path, index, size)
    if key not in _FONT_CACHE:
        engine = ImageFont.Layout.RAQM if features.check("raqm") else ImageFont.Layout.BASIC
        _FONT_CACHE[key] = ImageFont.truetype(path, size=size, index=index, layout_engine=engine)
    return _FONT_CACHE[key]


def render_line(text, font_spec, size, script, vertical=False):
    """Black text on white (float image 0..1 ink coverage) and the ink box
    (left, top, right, bottom inclusive) inside it, or None when nothing
    was drawn. Vertical lines stack the characters top to bottom."""
    f = font(font_spec[0], font_spec[1], size)
    pad = size
    if vertical:
        chars = [c for c in text if not c.isspace()]
        h = pad * 2 + int(len(chars) * size * 1.05) + size
        img = Image.new("L", (size * 3, h), 0)
        d = ImageDraw.Draw(img)
        y = pad
        for c in chars:
            d.text((size, y), c, fill=255, font=f)
            y += int(size * 1.05)
    else:
        direction = "rtl" if script == "arabic" and features.check("raqm") else None
        box = f.getbbox(text, direction=direction) if direction else f.getbbox(text)
        w = box[2] - min(box[0], 0) + 2 * pad
        img = Image.new("L", (max(w, 1), size * 3), 0)
        d = ImageDraw.Draw(img)
        kwargs = {"direction": direction} if direction else {}
        d.text((pad - min(box[0], 0), pad), text, fill=255, font=f, **kwargs)
    a = np.asarray(img, dtype=np.float32) / 255.0
    ys, xs = np.nonzero(a > 0.5)
    if len(xs) == 0:
        return None, None
    return a, (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max()))


def resize_crop(page, box, target_height, direction):
    """The unit's ResizeImgCrop: the box (inclusive) scaled to the target
    height with bilinear sampling, a vertical box (direction 1) turned a
    quarter clockwise."""
    left, top, right, bottom = box
    h, w = page.shape
    rw, rh = right - left + 1, bottom - top + 1
    if direction == 0:
        f = target_height / rh
        out_w = max(int(f * rw), 1)
        sy = top + np.arange(target_height) / f
        sx = left + np.arange(out_w) / f
        return _bilinear(page, sy, sx, h, w)
    f = target_height / rw
    out_w = max(int(f * rh), 1)
    # Crop column j reads page row bottom - j, crop row i page column left + i.
    sx = left + np.arange(target_height) / f
    sy = bottom - np.arange(out_w) / f
    grid = _bilinear(page, sy, sx, h, w)  # rows = page rows (sy), columns = page columns (sx)
    return grid.T.copy()


def _bilinear(page, sy, sx, h, w):
    sy = np.clip(sy, 0, h - 2)
    sx = np.clip(sx, 0, w - 2)
    y0 = np.floor(sy).astype(int)
    x0 = np.floor(sx).astype(int)
    fy = (sy - y0)[:, None]
    fx = (sx - x0)[None, :]
    p = page.astype(np.float64)
    v = (p[y0][:, x0] * (1 - fy) * (1 - fx) + p[y0][:, x0 + 1] * (1 - fy) * fx +
         p[y0 + 1][:, x0] * fy * (1 - fx) + p[y0 + 1][:, x0 + 1] * fy * fx)
    return np.floor(v + 1e-9).astype(np.uint8)


def widen_across(box, size, direction):
    """The unit widens a line box by a quarter of its thickness on both sides
    across the line before cutting it."""
    left, top, right, bottom = box
    h, w = size
    if direction == 0:
        q = (bottom - top + 1) // 4
        return left, max(top - q, 0), right, min(bottom + q, h - 1)
    q = (right - left + 1) // 4
    return max(left - q, 0), top, min(right + q, w - 1), bottom


def paint(coverage, rng, ink=None, paper=None, blur=None, noise=None):
    """Turns ink coverage into a gray scan: ink and paper levels, blur and
    sensor noise."""
    import cv2
    ink = int(rng.integers(0, 90)) if ink is None else ink
    paper = int(rng.integers(170, 256)) if paper is None else paper
    blur = float(rng.choice([0.0, 0.0, 0.5, 0.8, 1.2])) if blur is None else blur
    noise = float(rng.choice([0.0, 2.0, 4.0, 8.0])) if noise is None else noise
    a = coverage
    if blur > 0:
        a = cv2.GaussianBlur(a, (0, 0), blur)
    g = paper + (ink - paper) * a
    if noise > 0:
        g = g + rng.normal(0.0, noise, size=g.shape)
    return np.clip(np.rint(g), 0, 255).astype(np.uint8)


def line_strip(rng, script, fonts, size=None, vertical=False, words=None, target_height=18, polarity=None,
               rotate180=None):
    """One line strip as the unit cuts it for the text detector (or None),
    printed and scanned as printscan draws it."""
    import printscan as ps
    if size is None:
        size = int(round(np.exp(rng.uniform(np.log(14.0), np.log(60.0)))))
    words = int(rng.integers(2, 7)) if words is None else words
    text = random_text(script, rng, words)
    spec = fonts[int(rng.integers(0, len(fonts)))]
    coverage, box = render_line(text, spec, size, script, vertical)
    if coverage is None:
        return None
    style = ps.draw(rng)
    coverage = ps.skew(ps.spread(coverage, style["spread"] * size), style["skew"])
    ys, xs = np.nonzero(coverage > 0.5)
    if len(xs) == 0:
        return None
    box = (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max()))
    gray = ps.scan_gray(coverage, style, rng)
    if polarity if polarity is not None else rng.random() < 0.25:
        gray = 255 - gray
    direction = 1 if vertical else 0
    box = widen_across(box, gray.shape, direction)
    strip = resize_crop(gray, box, target_height, direction)
    if rotate180 if rotate180 is not None else rng.random() < 0.5:
        strip = strip[::-1, ::-1].copy()
    return strip


def font_available(spec):
    return os.path.exists(spec[0])
