"""Training windows of the orientation networks: text lines of each class
(script and direction) cut, scaled to the network height and windowed the
way the unit's NormalizeTest does, in gray or binary form."""
import cv2
import numpy as np

import fontsets
import linerender as lr
import negatives
import printscan as ps

NET_H, NET_W = 21, 81
# Share of training lines cut to their dense band as the scorers cut them.
TRIMMED_SHARE = 0.6
# Type sizes in pixels (em) the lines are drawn at, log-uniformly so that
# small print gets its share: 8 to 16 pt at 150 to 600 dpi spans 17 to 133
# pixels, but the network sees every line scaled to 21 rows, so lines above
# 60 pixels would only cost drawing time.
EM_RANGE = (15.0, 60.0)
# Faces of the dot-matrix glyphs (a training face).
DOT_FACE = "PT Mono"

CATEGORY = ["Arabic0", "Arabic180", "CJ0", "CJ90", "CJ180", "CJ270", "Cyril0", "Cyril180", "Korean0",
            "Korean180", "Latin0", "Latin180", "THAI0", "THAI180", "Dotbold0", "Dotbold180", "Digital0",
            "Digital180", "Upper0", "Upper180", "Dotmatrix0", "Dotmatrix180", "DotmatrixW0", "DotmatrixW180",
            "Background"]

# Class -> (kind, turn): turn 0 upright, 180 upside down, 90 a vertical
# column turned a quarter clockwise, 270 turned counter-clockwise.
CLASSES = {}
for name, kind in (("Arabic", "arabic"), ("Cyril", "cyrillic"), ("Korean", "hangul"), ("Latin", "latin"),
                   ("THAI", "thai"), ("Dotbold", "dotbold"), ("Digital", "digital"), ("Upper", "upper"),
                   ("Dotmatrix", "dotmatrix"), ("DotmatrixW", "dotmatrixw")):
    CLASSES[CATEGORY.index(name + "0")] = (kind, 0)
    CLASSES[CATEGORY.index(name + "180")] = (kind, 180)
for turn in (0, 90, 180, 270):
    CLASSES[CATEGORY.index(f"CJ{turn}")] = ("cjk", turn)
CLASSES[24] = ("background", 0)


# --- synthetic print styles ---------------------------------------------------

_SEGMENTS = {  # a b c d e f g (top, top right, bottom right, bottom, bottom left, top left, middle)
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd", "6": "afgedc",
    "7": "abc", "8": "abcdefg", "9": "abcdfg", "-": "g", " ": ""}


def seven_segment_line(rng, size):
    text = "".join(rng.choice(list("0123456789")) if rng.random() > 0.1 else rng.choice(["-", " "])
                   for _ in range(int(rng.integers(4, 14))))
    w, t = int(size * 0.55), max(2, int(size * rng.uniform(0.08, 0.16)))
    gap = int(size * 0.3)
    img = np.zeros((size * 2, (w + gap) * len(text) + 2 * size), np.float32)
    slant = rng.uniform(0, 0.2)
    for i, ch in enumerate(text):
        x0, y0 = size + i * (w + gap), size // 2
        h2 = size // 2
        seg = {"a": ((x0, y0), (x0 + w, y0)), "b": ((x0 + w, y0), (x0 + w, y0 + h2)),
               "c": ((x0 + w, y0 + h2), (x0 + w, y0 + 2 * h2)), "d": ((x0, y0 + 2 * h2), (x0 + w, y0 + 2 * h2)),
               "e": ((x0, y0 + h2), (x0, y0 + 2 * h2)), "f": ((x0, y0), (x0, y0 + h2)),
               "g": ((x0, y0 + h2), (x0 + w, y0 + h2))}
        for s in _SEGMENTS[ch]:
            (ax, ay), (bx, by) = seg[s]
            sx = lambda x, y: int(x + slant * (y0 + 2 * h2 - y))
            cv2.line(img, (sx(ax, ay), ay), (sx(bx, by), by), 1.0, t, cv2.LINE_AA)
    return img


_GLYPH_CACHE = {}


def _dot_glyph(ch):
    """A 5 x 7 dot pattern of a character, sampled from a bold training
    face of even strokes."""
    if ch not in _GLYPH_CACHE:
        path = [p for p, _ in fontsets.FAMILIES[DOT_FACE][3] if "75" in p][0]
        f = lr.font(path, 0, 28)
        from PIL import Image, ImageDraw
        img = Image.new("L", (28, 40), 0)
        ImageDraw.Draw(img).text((3, 2), ch, fill=255, font=f)
        a = np.asarray(img, np.float32) / 255.0
        g = cv2.resize(a[6:34, 4:24], (5, 7), interpolation=cv2.INTER_AREA)
        _GLYPH_CACHE[ch] = g > 0.3
    return _GLYPH_CACHE[ch]


def dot_matrix_line(rng, size, style):
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-.:" + "abcdefghijklmnopqrstuvwxyz"
    text = "".join(rng.choice(list(alphabet)) if rng.random() > 0.15 else " " for _ in range(int(rng.integers(4, 16))))
    pitch_y = size / 7.0
    pitch_x = pitch_y * (2.0 if style == "dotmatrixw" else 1.0)
    radius = pitch_y * (0.55 if style == "dotbold" else rng.uniform(0.25, 0.38))
    cw = pitch_x * 6
    img = np.zeros((int(size * 2), int(cw * len(text) + 2 * size)), np.float32)
    for i, ch in enumerate(text):
        if ch == " ":
            continue
        g = _dot_glyph(ch)
        for r in range(7):
            for c in range(5):
                if g[r, c]:
                    cx = size + i * cw + c * pitch_x
                    cy = size / 2 + r * pitch_y
                    cv2.circle(img, (int(cx * 4), int(cy * 4)), max(1, int(radius * 4)), 1.0, -1, cv2.LINE_AA,
                               shift=2)
    return img


def _ink_box(a):
    ys, xs = np.nonzero(a > 0.5)
    if len(xs) == 0:
        return None
    return int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())


def em_size(rng):
    lo, hi = np.log(EM_RANGE[0]), np.log(EM_RANGE[1])
    return int(round(np.exp(rng.uniform(lo, hi))))


def render(rng, kind, fonts, size):
    """Ink coverage of one line and its ink box, upright (vertical columns for
    the quarter-turned CJ classes are made by the caller)."""
    if kind == "digital":
        a = seven_segment_line(rng, size)
        return a, _ink_box(a)
    if kind in ("dotmatrix", "dotmatrixw", "dotbold"):
        a = dot_matrix_line(rng, size, kind)
        return a, _ink_box(a)
    if kind == "upper":
        words = []
        for _ in range(int(rng.integers(2, 5))):
            w = "".join(rng.choice(list("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) for _ in range(int(rng.integers(2, 9))))
            words.append(w)
        spec = fonts["latin"][int(rng.integers(0, len(fonts["latin"])))]
        return lr.render_line(" ".join(words), spec, size, "latin")
    script = kind
    spec = fonts[script][int(rng.integers(0, len(fonts[script])))]
    return lr.render_line(lr.random_text(script, rng, int(rng.integers(2, 6))), spec, size, script)


def line_crop(rng, cls, fonts, binary):
    """A gray (or binary 0/255) line crop of class `cls`, ink dark on light,
    its box as the line extraction leaves it (a little margin), printed and
    scanned as printscan draws it."""
    kind, turn = CLASSES[cls]
    if kind == "background":
        rh = int(rng.integers(14, 70))
        rw = int(rh * rng.uniform(2, 20))
        g = np.clip(np.rint(negatives.area(rng, negatives.KINDS[int(rng.integers(0, len(negatives.KINDS)))], rh, rw)),
                    0, 255).astype(np.uint8)
        return _binarize(g) if binary else g
    style = ps.draw(rng)
    size = em_size(rng)
    vertical = kind == "cjk" and turn in (90, 270)
    if vertical:
        spec = fonts["cjk"][int(rng.integers(0, len(fonts["cjk"])))]
        a, box = lr.render_line(lr.random_text("cjk", rng, 3), spec, size, "cjk", vertical=True)
    else:
        a, box = render(rng, kind, fonts, size)
    if a is None or box is None:
        return None
    a, box = print_variation(a, size, style)
    if box is None:
        return None
    left, top, right, bottom = box
    # Margins across the line, each side on its own: the unit's line boxes
    # come from a reduced page and are widened by one reduced pixel. Only
    # the crop is scanned (blur and noise), with room for the blur.
    t = (right - left + 1) if vertical else (bottom - top + 1)
    m0, m1 = (int(t * rng.uniform(0.0, 0.2)) for _ in range(2))
    if vertical:
        x0, x1, y0, y1 = max(left - m0, 0), right + m1 + 1, top, bottom + 1
    else:
        x0, x1, y0, y1 = left, right + 1, max(top - m0, 0), bottom + m1 + 1
    pad = 4
    px0, py0 = max(x0 - pad, 0), max(y0 - pad, 0)
    region = ps.scan_gray(a[py0:y1 + pad, px0:x1 + pad], style, rng)
    crop = region[y0 - py0:y1 - py0, x0 - px0:x1 - px0]
    if vertical:
        crop = cv2.rotate(crop, cv2.ROTATE_90_CLOCKWISE if turn == 90 else cv2.ROTATE_90_COUNTERCLOCKWISE)
    elif turn == 180:
        crop = crop[::-1, ::-1]
    # The scorers see the line cut to its dense band (ascenders and
    # descenders trimmed); the classifier is also called on whole lines.
    if rng.random() < TRIMMED_SHARE:
        crop = dense_band(crop)
    crop = np.ascontiguousarray(crop)
    return _binarize(crop) if binary else crop


def print_variation(a, size, style):
    """Ink coverage and ink box of a line as print and scanning vary it:
    strokes spread or thinned by a share of the type size, the line
    skewed."""
    a = ps.spread(a, style["spread"] * size)
    a = ps.skew(a, style["skew"])
    ys, xs = np.nonzero(a > 0.3)
    if len(xs) == 0:
        return a, None
    return a, (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max()))


def dense_band(crop):
    """The unit's GetBaseLine across a crop whose rows run along the line:
    from each side, up to a third of the rows (plus one) are dropped while
    their ink sum is at most the mean row's. The band is the same whichever
    way up the line is, so turned crops may be cut after turning."""
    sums = (255 - crop.astype(np.int64)).sum(axis=1)
    n = len(sums)
    k, mean = n // 3, int(sums.sum()) // n
    first, last = 0, n - 1
    for _ in range(k + 1):
        if first >= n - 1 or sums[first] > mean:
            break
        first += 1
    for _ in range(k + 1):
        if last <= 0 or sums[last] > mean:
            break
        last -= 1
    if first > last:
        return crop
    return crop[first:last + 1]


def _binarize(g):
    _, b = cv2.threshold(g, 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)
    return b


def windows_of(crop, rng, count):
    """Windows of NET_H x NET_W at random offsets, each as its 8-bit pixels
    and its mean: NormalizeTest feeds the network the pixel values minus the
    window mean (`Windows`)."""
    r, c = crop.shape
    ws = max(c * NET_H // r, NET_W)
    line = cv2.resize(crop, (ws, NET_H), interpolation=cv2.INTER_LINEAR)
    # The mean is taken over a view of the float line: a contiguous copy
    # would sum in another order and change the inputs' last bits.
    values = line.astype(np.float32)
    out = []
    for _ in range(count):
        x = int(rng.integers(0, ws - NET_W + 1))
        out.append((line[:, x:x + NET_W], values[:, x:x + NET_W].mean()))
    return out


class Windows:
    """Network inputs (pixel minus window mean) kept as the 8-bit pixels and
    one mean a window: a quarter of the memory of float inputs, and indexing
    gives the very float values the network learns from."""

    def __init__(self, pixels, means):
        self.pixels = pixels
        self.means = means

    @classmethod
    def empty(cls, count):
        return cls(np.empty((count, 1, NET_H, NET_W), np.uint8), np.empty(count, np.float32))

    def __len__(self):
        return len(self.pixels)

    def __getitem__(self, idx):
        return self.pixels[idx].astype(np.float32) - self.means[idx][:, None, None, None]


CHUNK = 500


def _class_chunk(job):
    seed, cls, chunk, wanted, fonts, binary, windows_per_line = job
    import cv2 as _cv2
    _cv2.setNumThreads(1)
    rng = np.random.default_rng([seed, cls, chunk])
    xs = []
    while len(xs) < wanted:
        crop = line_crop(rng, cls, fonts, binary)
        if crop is None or crop.shape[0] < 4 or crop.shape[1] < 4:
            continue
        xs.extend(windows_of(crop, rng, min(windows_per_line, wanted - len(xs))))
    return cls, xs


def dataset(seed, fonts, per_class, binary, windows_per_line=3, class_weight=None, processes=4):
    """Windows and classes; `class_weight`: class -> multiple of `per_class`
    (default 1). Each class is drawn in chunks of CHUNK windows, each chunk
    from its own seed, so the result does not depend on `processes`."""
    jobs = []
    for cls in range(len(CATEGORY)):
        wanted = per_class * (class_weight or {}).get(cls, 1)
        for chunk, start in enumerate(range(0, wanted, CHUNK)):
            jobs.append((seed, cls, chunk, min(CHUNK, wanted - start), fonts, binary, windows_per_line))
    # Each chunk is copied into one array as it arrives: stacking a list of
    # all windows would hold them twice.
    xs = Windows.empty(sum(j[3] for j in jobs))
    ys = np.empty(len(xs), np.int64)
    at = 0

    def keep(result):
        nonlocal at
        cls, windows = result
        for i, (pixels, mean) in enumerate(windows):
            xs.pixels[at + i, 0] = pixels
            xs.means[at + i] = mean
        ys[at:at + len(windows)] = cls
        at += len(windows)

    if processes > 1:
        import multiprocessing
        with multiprocessing.get_context("fork").Pool(processes) as pool:
            for result in pool.imap(_class_chunk, jobs, chunksize=1):
                keep(result)
    else:
        for job in jobs:
            keep(_class_chunk(job))
    return xs, ys
