"""Trains the orientation unit's text detector (model.dat) on rendered text
lines and on texture areas, and stores test strips with the scores the twin
gives them.

A soft cascade of Real AdaBoost stages: each stage a tree of depth 2 whose
root splits on one feature and whose two children split on one more, so at
most two features per stage; leaves add to the window's cumulative score.
Stage thresholds keep the calibration positives that the whole cascade keeps
(direct backward pruning); a window passing every stage scores 1.0, one
rejected at any stage 0.0.
"""
import json
import os
import time

import numpy as np

import detector_model as dm
import linerender as lr
import negatives

WIN_W, WIN_H = 24, 16
STRIP_HEIGHT = 18
QBINS = 32
STAGES = 90
# Candidate recalls on the calibration text windows (training faces), from
# the highest: the chosen one is the first whose cascade accepts at most
# MAX_TEXTURE_ACCEPT of every kind of texture window, measured on windows
# drawn for validation.
TARGET_RECALLS = (0.998, 0.995, 0.99, 0.98, 0.97, 0.95, 0.9)
MAX_TEXTURE_ACCEPT = 0.05


def feature_pool(rng, count):
    rects = []
    for h in (2, 3, 4, 6, 8, 10, 12, 16):
        for w in (2, 3, 4, 6, 8, 12, 16, 20, 24):
            for y in range(0, WIN_H - h + 1, 2):
                for x in range(0, WIN_W - w + 1, 2):
                    rects.append((x, y, w, h))
    rects = np.array(rects)
    choice = rng.choice(len(rects) * dm.BINS, size=count, replace=False)
    choice.sort()
    return dm.FeaturePool(rects[choice // dm.BINS], choice % dm.BINS, WIN_W, WIN_H)


def text_strips(rng, fonts, count):
    out = []
    while len(out) < count:
        script = lr.SCRIPTS[int(rng.integers(0, len(lr.SCRIPTS)))]
        vertical = script in ("cjk", "hangul") and rng.random() < 0.3
        s = lr.line_strip(rng, script, fonts[script], vertical=vertical)
        if s is not None and s.shape[1] > WIN_W + 1:
            out.append((script, s))
    return out


def windows(pool, strips, limit, rng):
    feats = [pool.values(s)[0] for s in strips]
    x = np.concatenate([f for f in feats if len(f)], axis=0)
    if len(x) > limit:
        x = x[rng.choice(len(x), size=limit, replace=False)]
    return x.astype(np.float32)


def quantize(x, edges):
    q = np.empty(x.shape, dtype=np.uint8)
    for f in range(x.shape[1]):
        q[:, f] = np.searchsorted(edges[f], x[:, f], side="right")
    return q


def histograms(q, w, chunk=200):
    n, nf = q.shape
    out = np.zeros((nf, QBINS))
    for c0 in range(0, nf, chunk):
        c1 = min(nf, c0 + chunk)
        idx = q[:, c0:c1].astype(np.int64) + (np.arange(c1 - c0) * QBINS)[None, :]
        out[c0:c1] = np.bincount(idx.ravel(), weights=np.repeat(w, c1 - c0),
                                 minlength=(c1 - c0) * QBINS).reshape(c1 - c0, QBINS)
    return out


def best_splits(hp, hn):
    """For every feature the split bin s (left = bins < s) minimising
    Z = 2 (sqrt(Lp Ln) + sqrt(Rp Rn)), and that Z."""
    lp = np.cumsum(hp, axis=1)[:, :-1]
    ln = np.cumsum(hn, axis=1)[:, :-1]
    tp, tn = hp.sum(axis=1, keepdims=True), hn.sum(axis=1, keepdims=True)
    z = 2 * (np.sqrt(np.maximum(lp * ln, 0)) + np.sqrt(np.maximum((tp - lp) * (tn - ln), 0)))
    s = np.argmin(z, axis=1)
    return s + 1, z[np.arange(len(s)), s]


def leaf(wp, wn, eps):
    return float(np.clip(0.5 * np.log((wp + eps) / (wn + eps)), -4.0, 4.0))


def train(qp, qn, edges, stages, log):
    n_p, n_n = len(qp), len(qn)
    wp = np.full(n_p, 0.5 / n_p)
    wn = np.full(n_n, 0.5 / n_n)
    eps = 0.1 / (n_p + n_n)
    trees = []
    for k in range(stages):
        t0 = time.time()
        sa, za = best_splits(histograms(qp, wp), histograms(qn, wn))
        a = int(np.argmin(za))
        s_a = int(sa[a])
        left_p, left_n = qp[:, a] < s_a, qn[:, a] < s_a
        hlp, hln = histograms(qp[left_p], wp[left_p]), histograms(qn[left_n], wn[left_n])
        hrp, hrn = histograms(qp[~left_p], wp[~left_p]), histograms(qn[~left_n], wn[~left_n])
        sl, zl = best_splits(hlp, hln)
        sr, zr = best_splits(hrp, hrn)
        b = int(np.argmin(zl + zr))
        s_l, s_r = int(sl[b]), int(sr[b])
        # Leaves 1..4: left-below, left-other, right-below, right-other.
        groups_p = [left_p & (qp[:, b] < s_l), left_p & (qp[:, b] >= s_l),
                    ~left_p & (qp[:, b] < s_r), ~left_p & (qp[:, b] >= s_r)]
        groups_n = [left_n & (qn[:, b] < s_l), left_n & (qn[:, b] >= s_l),
                    ~left_n & (qn[:, b] < s_r), ~left_n & (qn[:, b] >= s_r)]
        leaves = [0.0] + [leaf(wp[gp].sum(), wn[gn].sum(), eps) for gp, gn in zip(groups_p, groups_n)]
        hp_ = np.zeros(n_p)
        hn_ = np.zeros(n_n)
        for v, gp, gn in zip(leaves[1:], groups_p, groups_n):
            hp_[gp] = v
            hn_[gn] = v
        wp *= np.exp(-hp_)
        wn *= np.exp(hn_)
        total = wp.sum() + wn.sum()
        wp /= total
        wn /= total
        trees.append(dict(a=a, ta=float(edges[a][s_a - 1]), b=b, tl=float(edges[b][s_l - 1]),
                          tr=float(edges[b][s_r - 1]), leaves=leaves))
        log(f"stage {k}: features {a},{b} Z {za[a]:.4f}/{zl[b] + zr[b]:.4f} ({time.time() - t0:.1f}s)")
    return trees


def to_stage(tree, pool):
    a, b = tree["a"], tree["b"]
    feats = [a] if a == b else [a, b]
    fa, fb = 0, (0 if a == b else 1)
    rect = lambda f: tuple(int(v) for v in pool.rects[f]) + (int(pool.bins[f]),)
    # Node 0: left child, node 1: right child, node 2: the root (last).
    nodes = [(fb, np.float32(tree["tl"]), -1, -2), (fb, np.float32(tree["tr"]), -3, -4),
             (fa, np.float32(tree["ta"]), 0, 1)]
    return dict(features=[rect(f) for f in feats], nodes=nodes,
                leaves=[float(np.float32(v)) for v in tree["leaves"]],
                threshold=0.0, accept=1.0, reject=0.0)


def leaf_values(stage, v):
    """The tree walk of `dm.walk` for every window at once."""
    nodes = stage["nodes"]
    n = len(v)
    node = np.full(n, len(nodes) - 1)
    out = np.zeros(n)
    live = np.ones(n, dtype=bool)
    while live.any():
        for k, (f, t, below, other) in enumerate(nodes):
            at = live & (node == k)
            if not at.any():
                continue
            nxt = np.where(v[at, f] < t, below, other)
            idx = np.nonzero(at)[0]
            leaf = nxt < 0
            out[idx[leaf]] = [stage["leaves"][-j] for j in nxt[leaf]]
            live[idx[leaf]] = False
            node[idx[~leaf]] = nxt[~leaf]
    return out


def stage_scores(stages, pool_index, x):
    """Cumulative scores (windows x stages) from pool feature values."""
    out = np.zeros((len(x), len(stages)))
    total = np.zeros(len(x))
    for k, (s, idx) in enumerate(zip(stages, pool_index)):
        total = total + leaf_values(s, x[:, idx])
        out[:, k] = total
    return out


def set_thresholds(stages, cum_pos, target):
    final = cum_pos[:, -1]
    cut = np.quantile(final, 1.0 - target)
    kept = final >= cut
    for k, s in enumerate(stages):
        # A little below the lowest kept positive, for float differences.
        s["threshold"] = float(np.float32(cum_pos[kept, k].min() - 1e-3))
    return kept.mean()


def accept_rate(stages, cum):
    ok = np.ones(len(cum), dtype=bool)
    for k, s in enumerate(stages):
        ok &= cum[:, k] >= s["threshold"]
    return ok.mean()


def main(out_dir, test_dir, seed=62, log=print):
    rng = np.random.default_rng(seed)
    pool = feature_pool(rng, 1600)
    log("rendering training strips")
    pos_strips = [s for _, s in text_strips(rng, lr.TRAIN_FONTS, 3000)]
    neg_strips = [negatives.strip(rng) for _ in range(3000)]
    xp = windows(pool, pos_strips, 30000, rng)
    xn = windows(pool, neg_strips, 30000, rng)
    log(f"{len(xp)} text and {len(xn)} texture windows")
    both = np.concatenate([xp, xn])
    sample = both[rng.choice(len(both), size=min(20000, len(both)), replace=False)]
    edges = np.quantile(sample, np.linspace(0, 1, QBINS + 1)[1:-1], axis=0).T.astype(np.float32)
    trees = train(quantize(xp, edges), quantize(xn, edges), edges, STAGES, log)
    stages = [to_stage(t, pool) for t in trees]
    pool_index = [[t["a"]] if t["a"] == t["b"] else [t["a"], t["b"]] for t in trees]

    report = calibrate(stages, pool, pool_index, seed, log)
    write_detector(out_dir, test_dir, stages, seed, log)
    return report


def calibrate(stages, pool, pool_index, seed, log):
    """Sets the stage thresholds (see TARGET_RECALLS); each window set is
    drawn from its own seed, so the trees' training does not move them."""
    crng, vrng = np.random.default_rng(seed + 1), np.random.default_rng(seed + 2)
    cal = stage_scores(stages, pool_index, windows(pool, [s for _, s in text_strips(crng, lr.TRAIN_FONTS, 1500)],
                                                     40000, crng))
    val = stage_scores(stages, pool_index, windows(pool, [s for _, s in text_strips(vrng, lr.VALIDATION_FONTS, 1500)],
                                                     40000, vrng))
    textures = {kind: stage_scores(stages, pool_index,
                                   windows(pool, [negatives.strip(vrng, kind) for _ in range(300)], 20000, vrng))
                for kind in negatives.KINDS}
    candidates, chosen = [], None
    for target in TARGET_RECALLS:
        kept = set_thresholds(stages, cal, target)
        row = {"target_recall": target, "calibration_recall": float(kept),
               "validation_text_window_recall": float(accept_rate(stages, val))}
        row.update({f"accept_rate_{k}": float(accept_rate(stages, c)) for k, c in textures.items()})
        candidates.append(row)
        log(json.dumps(row))
        if chosen is None and max(row[f"accept_rate_{k}"] for k in textures) <= MAX_TEXTURE_ACCEPT:
            chosen = row
    chosen = chosen or candidates[-1]
    set_thresholds(stages, cal, chosen["target_recall"])
    return dict(chosen, candidates=candidates)


def write_detector(out_dir, test_dir, stages, seed, log):
    for sub in ("engine2", "engine2_2"):
        os.makedirs(os.path.join(out_dir, sub), exist_ok=True)
        dm.write_model(os.path.join(out_dir, sub, "model.dat"), WIN_W, WIN_H, stages)
    store_test_strips(os.path.join(out_dir, "engine2", "model.dat"), test_dir, np.random.default_rng(seed + 3), log)


def recalibrate(out_dir, test_dir, seed=62, log=print):
    """Sets the committed cascade's thresholds again (calibrate) without
    training its trees again: the feature pool is the generator's first
    draw, so it is the one the trees were trained on."""
    pool = feature_pool(np.random.default_rng(seed), 1600)
    _, _, stages = dm.read_model(os.path.join(out_dir, "engine2", "model.dat"))
    pool_index = []
    for s in stages:
        idx = []
        for (x, y, w, h, b) in s["features"]:
            hit = np.nonzero((pool.rects == (x, y, w, h)).all(axis=1) & (pool.bins == b))[0]
            idx.append(int(hit[0]))
        pool_index.append(idx)
    report = calibrate(stages, pool, pool_index, seed, log)
    write_detector(out_dir, test_dir, stages, seed, log)
    return report


def write_pgm(path, img):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (img.shape[1], img.shape[0]))
        f.write(np.ascontiguousarray(img, dtype=np.uint8).tobytes())


def store_test_strips(model_path, test_dir, rng, log):
    model = dm.read_model(model_path)
    os.makedirs(test_dir, exist_ok=True)
    lines = []
    samples = [("text", lr.line_strip(rng, s, lr.VALIDATION_FONTS[s], vertical=(s == "cjk"), words=4))
               for s in lr.SCRIPTS]
    samples += [(k, negatives.strip(rng, k)) for k in negatives.KINDS]
    for i, (kind, img) in enumerate(samples):
        img = img[:, :400]
        name = f"strip{i:02d}_{kind}.pgm"
        write_pgm(os.path.join(test_dir, name), img)
        scores, contrast = dm.twin_text_detection(model, img)
        lines.append(f"{name} {img.shape[1]} {img.shape[0]} {len(scores)} {contrast:.9g} " +
                     " ".join(f"{s:.9g}" for s in scores))
    with open(os.path.join(test_dir, "twin_scores.txt"), "w") as f:
        f.write("# strip width height windows contrast scores... (written by train_detector.py)\n")
        f.write("\n".join(lines) + "\n")
    log(f"stored {len(samples)} test strips")
