"""Gray areas without text, cut and scaled like line crops: plain and tinted
paper, sensor noise, rules, halftone screens and photo-like textures."""
import cv2
import numpy as np

from linerender import resize_crop

KINDS = ["paper", "noise", "rules", "halftone", "photo", "edges"]


def _smooth_field(rng, h, w, scale, amplitude):
    f = rng.normal(0.0, 1.0, size=(h, w))
    f = cv2.GaussianBlur(f, (0, 0), scale)
    f = f / (f.std() + 1e-9)
    return f * amplitude


def area(rng, kind, h, w):
    """A gray area of kind `kind`, h x w, as float levels."""
    base = float(rng.integers(150, 256))
    if kind == "paper":
        g = np.full((h, w), base) + _smooth_field(rng, h, w, 8.0, rng.uniform(0, 4))
        g += rng.normal(0, rng.uniform(0, 5), size=(h, w))
    elif kind == "noise":
        g = np.full((h, w), rng.uniform(60, 200)) + rng.normal(0, rng.uniform(8, 45), size=(h, w))
        if rng.random() < 0.3:
            g = cv2.GaussianBlur(g, (0, 0), rng.uniform(0.5, 1.2))
    elif kind == "rules":
        g = np.full((h, w), base) + rng.normal(0, rng.uniform(0, 4), size=(h, w))
        ink = rng.uniform(0, 100)
        for _ in range(int(rng.integers(1, 4))):
            if rng.random() < 0.7:
                y = int(rng.integers(0, h))
                t = int(rng.integers(1, 4))
                x0, x1 = (0, w) if rng.random() < 0.7 else sorted(rng.integers(0, w, 2))
                g[y:y + t, x0:x1] = ink
                if rng.random() < 0.3:  # dashed
                    period = int(rng.integers(4, 16))
                    g[y:y + t, x0:x1][:, (np.arange(x1 - x0) % period) < period // 2] = base
            else:
                period = int(rng.integers(max(h, 8), max(h, 8) * 6))
                for x in range(int(rng.integers(0, period)), w, period):
                    g[:, x:x + int(rng.integers(1, 3))] = ink
    elif kind == "halftone":
        period = rng.uniform(2.5, 8.0)
        angle = rng.uniform(0, np.pi / 2)
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
        u = (xx * np.cos(angle) + yy * np.sin(angle)) / period
        v = (-xx * np.sin(angle) + yy * np.cos(angle)) / period
        tone = 0.5 + 0.4 * np.tanh(_smooth_field(rng, h, w, 10.0, 1.0))
        dots = (np.cos(2 * np.pi * u) + np.cos(2 * np.pi * v)) / 4 + 0.5
        g = np.where(dots < tone, rng.uniform(0, 80), base)
        g = cv2.GaussianBlur(g, (0, 0), rng.uniform(0.3, 1.0))
    elif kind == "photo":
        g = np.full((h, w), rng.uniform(40, 220))
        for scale in (2.0, 6.0, 20.0):
            g += _smooth_field(rng, h, w, scale * rng.uniform(0.5, 2), rng.uniform(2, 30))
        g += rng.normal(0, rng.uniform(0, 6), size=(h, w))
    elif kind == "edges":
        g = np.full((h, w), rng.uniform(40, 220))
        for _ in range(int(rng.integers(1, 5))):
            cx, cy = rng.integers(0, w), rng.integers(0, h)
            ax, ay = int(rng.integers(3, max(4, w // 2))), int(rng.integers(3, max(4, h)))
            cv2.ellipse(g, (int(cx), int(cy)), (ax, ay), float(rng.uniform(0, 180)), 0, 360,
                        float(rng.uniform(0, 255)), -1, cv2.LINE_AA)
        g = cv2.GaussianBlur(g, (0, 0), rng.uniform(0.5, 2.0))
        g += rng.normal(0, rng.uniform(0, 6), size=(h, w))
    else:
        raise ValueError(kind)
    return g


def strip(rng, kind=None, target_height=18):
    kind = KINDS[int(rng.integers(0, len(KINDS)))] if kind is None else kind
    rh = int(rng.integers(14, 90))
    rw = int(rh * rng.uniform(3, 30))
    g = np.clip(np.rint(area(rng, kind, rh, rw)), 0, 255).astype(np.uint8)
    return resize_crop(g, (0, 0, rw - 1, rh - 1), target_height, 0)
