"""The text detector's features, computed as the unit computes them, the
model file writer, and a Python twin of the unit's TextDetection.

Training uses the vectorised float64 form of the features; the twin repeats
the unit's single-precision arithmetic step by step, so that strips stored
with their twin scores check the C++ scan bit for bit.
"""
import struct

import numpy as np

BINS = 4
FLAT_VARIANCE = 100.0


def grad_contributions(img):
    """Per-pixel contributions (4, H, W) of the interior pixels to the four
    orientation bins (float64; the unit adds them as floats)."""
    p = img.astype(np.int64)
    h, w = p.shape
    out = np.zeros((BINS, h, w))
    if h < 3 or w < 3:
        return out
    tl, t, tr = p[:-2, :-2], p[:-2, 1:-1], p[:-2, 2:]
    l, r = p[1:-1, :-2], p[1:-1, 2:]
    bl, b, br = p[2:, :-2], p[2:, 1:-1], p[2:, 2:]
    gx = (tr + 2 * r + br) - (tl + 2 * l + bl)
    gy = (tl + 2 * t + tr) - (bl + 2 * b + br)
    a, c = np.abs(gx), np.abs(gy)
    diag = np.where((gx > 0) == (gy > 0), 1, 3)
    inner = out[:, 1:-1, 1:-1]
    both = (gx != 0) & (gy != 0)
    only_y = (gx == 0) & (gy != 0)
    only_x = (gy == 0) & (gx != 0)
    inner[2] += np.where(only_y, c, 0)
    inner[0] += np.where(only_x, a, 0)
    inner[0] += np.where(both & (a > c), a - c, 0)
    inner[2] += np.where(both & (c > a), c - a, 0)
    dval = np.where(both, 1.414 * np.minimum(a, c), 0.0)
    inner[1] += np.where(diag == 1, dval, 0.0)
    inner[3] += np.where(diag == 3, dval, 0.0)
    return out


def grad_maps(img):
    """Inclusive prefix sums of the contributions: the unit's maps (the
    copied last row and column equal the plain sums, since border pixels
    contribute nothing)."""
    return grad_contributions(img).cumsum(axis=1).cumsum(axis=2)


def window_starts(width, win_w):
    half = win_w // 2
    last = width - win_w - 1
    if last < 0:
        return []
    xs, x = [], 0
    while True:
        xs.append(x)
        if x == last:
            return xs
        x = x + half if x + half < last else last


def window_sd(img, xs, win_w, win_h):
    """Standard deviation of each window (rows 2..h+1, columns x+1..x+w) with
    the unit's integer mean and mean square; NaN for flat windows."""
    p = img.astype(np.int64)
    block = p[2:win_h + 2]
    sq = block * block
    cs = np.concatenate([np.zeros(1, np.int64), block.sum(axis=0).cumsum()])
    cq = np.concatenate([np.zeros(1, np.int64), sq.sum(axis=0).cumsum()])
    xs = np.asarray(xs)
    area = win_w * win_h
    s = cs[xs + win_w + 1] - cs[xs + 1]
    q = cq[xs + win_w + 1] - cq[xs + 1]
    mean = s // area
    var = (q // area).astype(np.float64) - mean.astype(np.float64) ** 2
    sd = np.sqrt(np.maximum(var, 0.0))
    return np.where(var < FLAT_VARIANCE, np.nan, sd)


class FeaturePool:
    """Rectangles (x, y, w, h) inside the window, each with a bin."""

    def __init__(self, rects, bins, win_w, win_h):
        self.rects = np.asarray(rects, dtype=np.int64)
        self.bins = np.asarray(bins, dtype=np.int64)
        self.win_w, self.win_h = win_w, win_h

    def __len__(self):
        return len(self.bins)

    def values(self, img, xs=None):
        """Feature values (windows x features) of the non-flat windows of a
        strip, with their start columns."""
        xs = window_starts(img.shape[1], self.win_w) if xs is None else xs
        if not xs:
            return np.zeros((0, len(self))), np.zeros(0, np.int64)
        sd = window_sd(img, xs, self.win_w, self.win_h)
        keep = ~np.isnan(sd)
        xs = np.asarray(xs)[keep]
        sd = sd[keep]
        if len(xs) == 0:
            return np.zeros((0, len(self))), xs
        m = grad_maps(img)
        x, y, w, h = (self.rects[:, k] for k in range(4))
        b = self.bins
        r0, r1 = 1 + y, 1 + y + h
        c0 = xs[:, None] + x[None, :]
        c1 = c0 + w[None, :]
        vals = (m[b, r1, c1] + m[b, r0, c0] - m[b, r0, c1] - m[b, r1, c0]) / (w * h)[None, :]
        return vals / sd[:, None], xs


def write_model(path, win_w, win_h, stages):
    """stages: list of dicts with features [(x, y, w, h, bin)], nodes
    [(feature, threshold, below, other)], leaves [float] (entry 0 unused),
    threshold, accept, reject."""
    words = bytearray()
    i32 = lambda v: words.extend(struct.pack("<i", int(v)))
    f32 = lambda v: words.extend(struct.pack("<f", float(v)))
    i32(win_w), i32(win_h), i32(0), i32(len(stages))
    for s in stages:
        i32(0), i32(len(s["features"]))
        for (x, y, w, h, b) in s["features"]:
            for v in (0, 0, x, y, w, h, 0):
                i32(v)
            i32(0)  # m: no reserved array words
            i32(0), i32(0), i32(b), i32(0), i32(0)
        i32(len(s["nodes"]))
        for (f, t, below, other) in s["nodes"]:
            i32(f), f32(t), i32(below), i32(other)
        i32(len(s["leaves"]))
        for v in s["leaves"]:
            f32(v)
        i32(0), f32(s["threshold"]), i32(0), i32(0), i32(0), i32(0), f32(s["accept"]), i32(0), f32(s["reject"]), i32(0)
    with open(path, "wb") as out:
        out.write(bytes(words))


def read_model(path):
    data = open(path, "rb").read()
    pos = 0

    def word(fmt="<i"):
        nonlocal pos
        v = struct.unpack_from(fmt, data, pos)[0]
        pos += 4
        return v

    win_w, win_h, _, n = word(), word(), word(), word()
    stages = []
    for _ in range(n):
        word()
        nf = word()
        feats = []
        for _ in range(nf):
            slots = [word() for _ in range(7)]
            m = word()
            word(), word()
            b = word()
            word(), word()
            pos += 8 * m
            feats.append((slots[2], slots[3], slots[4], slots[5], b))
        nodes = [(word(), word("<f"), word(), word()) for _ in range(word())]
        leaves = [word("<f") for _ in range(word())]
        tail = [word(), word("<f"), word(), word(), word(), word(), word("<f"), word(), word("<f"), word()]
        stages.append(dict(features=feats, nodes=nodes, leaves=leaves, threshold=tail[1], accept=tail[6],
                           reject=tail[8]))
    return win_w, win_h, stages


def walk(stage, values):
    """Leaf value a stage's tree gives for feature values."""
    node = len(stage["nodes"]) - 1
    while True:
        f, t, below, other = stage["nodes"][node]
        nxt = below if values[f] < t else other
        if nxt < 0:
            return stage["leaves"][-nxt]
        node = nxt


def cumulative_scores(stages, feature_values):
    """Cumulative score after each stage (windows x stages), float64; the
    feature values are given per stage as (windows x 2)."""
    n = feature_values[0].shape[0]
    out = np.zeros((n, len(stages)))
    total = np.zeros(n)
    for k, s in enumerate(stages):
        v = feature_values[k]
        leaf = np.array([walk(s, row) for row in v])
        total = total + leaf
        out[:, k] = total
    return out


# --- the twin: the unit's arithmetic in single precision --------------------

F32 = np.float32


def twin_maps(img):
    h, w = img.shape
    p = img.astype(np.int64)
    m = np.zeros((BINS, h, w), dtype=np.float32)
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            m[:, y, x] = (m[:, y, x - 1] + m[:, y - 1, x]) - m[:, y - 1, x - 1]
            tl, t, tr = p[y - 1, x - 1], p[y - 1, x], p[y - 1, x + 1]
            l, r = p[y, x - 1], p[y, x + 1]
            bl, b, br = p[y + 1, x - 1], p[y + 1, x], p[y + 1, x + 1]
            gx = (tr + 2 * r + br) - (tl + 2 * l + bl)
            gy = (tl + 2 * t + tr) - (bl + 2 * b + br)
            a, c = abs(int(gx)), abs(int(gy))
            diag = 1 if (gx > 0) == (gy > 0) else 3
            if gx == 0 and gy == 0:
                continue
            if gx == 0:
                m[2, y, x] = m[2, y, x] + F32(c)
            elif gy == 0:
                m[0, y, x] = m[0, y, x] + F32(a)
            elif a > c:
                m[0, y, x] = m[0, y, x] + F32(a - c)
                m[diag, y, x] = m[diag, y, x] + F32(1.414 * c)
            elif c > a:
                m[2, y, x] = m[2, y, x] + F32(c - a)
                m[diag, y, x] = m[diag, y, x] + F32(1.414 * a)
            else:
                m[diag, y, x] = m[diag, y, x] + F32(1.414 * a)
    if w >= 2:
        m[:, :, w - 1] = m[:, :, w - 2]
    if h >= 2:
        m[:, h - 1, :] = m[:, h - 2, :]
    return m


def twin_text_detection(model, img):
    """(scores, contrast) exactly as the unit's TextDetection gives them;
    None when it returns no array."""
    win_w, win_h, stages = model
    h, w = img.shape
    half = win_w // 2
    last = w - win_w - 1
    if int(last / half) + 2 <= 0 or h < win_h + 2:
        return None
    m = twin_maps(img)
    p = img.astype(np.int64)
    ii = p.cumsum(axis=0).cumsum(axis=1)
    qq = (p * p).cumsum(axis=0).cumsum(axis=1)
    area = win_w * win_h
    scores, contrast, evaluated = [], F32(0.0), 0
    for x in window_starts(w, win_w):
        s = ii[win_h + 1, x + win_w] + ii[1, x] - ii[win_h + 1, x] - ii[1, x + win_w]
        q = qq[win_h + 1, x + win_w] + qq[1, x] - qq[win_h + 1, x] - qq[1, x + win_w]
        mean, mean_sq = int(s) // area, int(q) // area
        var = F32(mean_sq) - F32(mean) * F32(mean)
        score = F32(0.0)
        if not var < F32(FLAT_VARIANCE):
            sd = np.sqrt(var, dtype=np.float32)
            evaluated += 1
            contrast = F32(contrast + sd)
            total = F32(0.0)
            score = None
            for st in stages:
                vals = []
                for (fx, fy, fw, fh, b) in st["features"]:
                    r0, r1, c0, c1 = 1 + fy, 1 + fy + fh, x + fx, x + fx + fw
                    ssum = ((m[b, r0, c0] + m[b, r1, c1]) - m[b, r0, c1]) - m[b, r1, c0]
                    vals.append(F32(F32(ssum / F32(fw * fh)) / sd))
                total = F32(total + F32(walk(st, vals)))
                if total < F32(st["threshold"]):
                    score = F32(st["reject"])
                    break
            if score is None:
                score = F32(stages[-1]["accept"])
        scores.append(float(score))
    if evaluated > 0:
        contrast = F32(contrast / F32(evaluated))
    return scores, float(contrast)
