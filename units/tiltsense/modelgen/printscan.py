"""How printed and scanned text varies, shared by the training lines and the
validation and test pages: type size and scan resolution, paper and ink
colours (seen through the unit's own grey weights), ink spread, skew,
optical blur and sensor noise. Every draw comes from a numpy Generator."""
import cv2
import numpy as np

POINT_SIZES = (8.0, 16.0)
RESOLUTIONS = (150, 200, 300, 400, 600)
MAX_SKEW_DEG = 3.0

# (name, RGB low, RGB high): paper tints and ink colours.
PAPERS = [("white", (236, 236, 236), (255, 255, 255)), ("grey", (175, 175, 175), (222, 222, 222)),
          ("cream", (238, 228, 195), (252, 244, 222)), ("blue", (200, 218, 240), (225, 238, 255)),
          ("green", (205, 232, 205), (228, 250, 228)), ("pink", (240, 208, 214), (255, 228, 232)),
          ("yellow", (245, 238, 150), (255, 252, 200))]
INKS = [("black", (0, 0, 0), (55, 55, 55)), ("grey", (80, 80, 80), (120, 120, 120)),
        ("blue", (10, 30, 110), (50, 80, 190)), ("red", (150, 10, 10), (200, 50, 50)),
        ("green", (10, 90, 30), (40, 130, 60)), ("brown", (70, 40, 10), (110, 70, 40))]


def unit_gray(rgb):
    """The unit's grey of an RGB triple or image: (77 R + 150 G + 29 B) >> 8."""
    rgb = np.asarray(rgb, dtype=np.int64)
    return (77 * rgb[..., 0] + 150 * rgb[..., 1] + 29 * rgb[..., 2]) >> 8


def _colour(rng, table, weights):
    i = int(rng.choice(len(table), p=np.asarray(weights) / np.sum(weights)))
    name, lo, hi = table[i]
    return name, tuple(int(rng.integers(a, b + 1)) for a, b in zip(lo, hi))


def draw(rng):
    """One print-and-scan style."""
    paper_name, paper = _colour(rng, PAPERS, [4, 2, 1, 1, 1, 1, 1])
    ink_name, ink = _colour(rng, INKS, [6, 1, 2, 1, 1, 1])
    return {
        "paper_name": paper_name, "paper": paper, "ink_name": ink_name, "ink": ink,
        "point": float(rng.uniform(*POINT_SIZES)),
        "dpi": int(rng.choice(RESOLUTIONS)),
        "skew": float(rng.uniform(-MAX_SKEW_DEG, MAX_SKEW_DEG)) if rng.random() < 0.6 else 0.0,
        # Ink spread (positive: toner gain, bold-looking print) or loss, as a
        # share of the type size.
        "spread": float(rng.choice([0.0, 0.0, 0.0, 0.02, 0.04, -0.02])),
        "blur": float(rng.choice([0.0, 0.4, 0.7, 1.0, 1.4])),
        "noise": float(rng.choice([0.0, 2.0, 4.0, 7.0, 10.0])),
    }


def em_pixels(style):
    return style["point"] * style["dpi"] / 72.0


def spread(coverage, amount_px):
    """Dilates (positive) or erodes (negative) ink coverage by about the
    given pixels."""
    r = int(round(abs(amount_px)))
    if r < 1:
        return coverage
    kernel = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * r + 1, 2 * r + 1))
    return cv2.dilate(coverage, kernel) if amount_px > 0 else cv2.erode(coverage, kernel)


def skew(coverage, degrees):
    if degrees == 0.0:
        return coverage
    h, w = coverage.shape[:2]
    m = cv2.getRotationMatrix2D((w / 2.0, h / 2.0), degrees, 1.0)
    return cv2.warpAffine(coverage, m, (w, h), flags=cv2.INTER_LINEAR, borderValue=0.0)


def scan_gray(coverage, style, rng):
    """Grey levels as the unit sees a scan of this coverage (0..1 ink)."""
    a = coverage
    if style["blur"] > 0:
        a = cv2.GaussianBlur(a, (0, 0), style["blur"])
    paper, ink = float(unit_gray(style["paper"])), float(unit_gray(style["ink"]))
    g = paper + (ink - paper) * a
    if style["noise"] > 0:
        g = g + rng.normal(0.0, style["noise"], size=g.shape)
    return np.clip(np.rint(g), 0, 255).astype(np.uint8)


def scan_rgb(coverage, style, rng):
    """An RGB scan of this coverage (0..1 ink); the sensor noise is one
    field shared by the three channels."""
    a = coverage.astype(np.float32)
    if style["blur"] > 0:
        a = cv2.GaussianBlur(a, (0, 0), style["blur"])
    noise = None
    if style["noise"] > 0:
        noise = rng.standard_normal(size=a.shape, dtype=np.float32) * np.float32(style["noise"])
    out = np.empty(a.shape + (3,), np.uint8)
    for c in range(3):
        paper, ink = np.float32(style["paper"][c]), np.float32(style["ink"][c])
        g = paper + (ink - paper) * a
        if noise is not None:
            g += noise
        out[..., c] = np.clip(np.rint(g), 0, 255).astype(np.uint8)
    return out
