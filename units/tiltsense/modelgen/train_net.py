"""Trains the orientation unit's two networks (engine2 on gray windows,
engine2_2 on binary windows) and exports them in the engine's description
and weight formats, with golden inputs and outputs for the tests.

Net: data 1 x 21 x 81 (pixel minus window mean), conv 3 x 3 x conv1 + RELU
+ max pool 2/2, conv 3 x 3 x conv2 + RELU + max pool 2/2 (pooling rounds up,
as the engine's does), fc hidden + RELU, fc 25, softmax; each network has its
own sizes (ENGINES).
Training scales the input by 1/64; the export folds that into conv1.
"""
import collections
import hashlib
import json
import os
import struct

import numpy as np
import torch
from torch import nn

import linerender as lr
import netdata as nd

INPUT_SCALE = 64.0
# Sizes, data and schedule below were chosen by the validation pages
# through the unit's entry (README).
BATCH = 128
# Adam's learning rate at the start; "step" halves it every two epochs,
# "cosine" lowers it along a half cosine over all batches to zero.
LR = 2e-3
SCHEDULE = "cosine"
# Windows cut from each rendered training line: fewer means more lines.
WINDOWS_PER_LINE = 3
# Latin print is what most pages hold: both networks see three times the
# windows of the two Latin classes. The gray network, larger, also sees
# Cyrillic, its weakest script, twice.
LATIN_THRICE = {nd.CATEGORY.index("Latin0"): 3, nd.CATEGORY.index("Latin180"): 3}
GRAY_WEIGHTS = {**LATIN_THRICE, nd.CATEGORY.index("Cyril0"): 2, nd.CATEGORY.index("Cyril180"): 2}
# layers: filters of the two convolutions and width of the hidden layer
# (8, 16, 64 underfit the training lines). epochs: the epoch kept is the
# one whose network classifies the validation faces' lines best.
Engine = collections.namedtuple("Engine", "name binary seed_offset class_weights windows_per_class layers epochs")
# Both learn from the same widened print (printscan); the gray network
# scores lines on plain ground, the binary one lines on noisy or uneven
# ground.
ENGINES = (Engine("engine2", False, 0, GRAY_WEIGHTS, 96000, (16, 32, 128), 6),
           Engine("engine2_2", True, 1, LATIN_THRICE, 12000, (12, 24, 96), 6))


def pooled(size):
    """A side after the two 2x2 poolings, which keep a last odd row or column."""
    return (size + 3) // 4


class Net(nn.Module):
    def __init__(self, layers, classes=25):
        super().__init__()
        conv1, conv2, hidden = layers
        self.conv1 = nn.Conv2d(1, conv1, 3, padding=1)
        self.conv2 = nn.Conv2d(conv1, conv2, 3, padding=1)
        self.pool = nn.MaxPool2d(2, 2, ceil_mode=True)
        self.fc1 = nn.Linear(conv2 * pooled(nd.NET_H) * pooled(nd.NET_W), hidden)
        self.fc2 = nn.Linear(hidden, classes)

    def forward(self, x):
        x = self.pool(torch.relu(self.conv1(x / INPUT_SCALE)))
        x = self.pool(torch.relu(self.conv2(x)))
        x = torch.relu(self.fc1(torch.flatten(x, 1)))
        return self.fc2(x)


def train(xs, ys, seed, layers, epochs, log, vx, vy):
    """Trains `epochs` epochs and returns the network of the epoch that
    scored best on the validation windows (vx, vy), with that epoch."""
    torch.manual_seed(seed)
    net = Net(layers)
    opt = torch.optim.Adam(net.parameters(), lr=LR)
    steps = (len(xs) + BATCH - 1) // BATCH
    if SCHEDULE == "cosine":
        sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=epochs * steps)
    else:
        sched = torch.optim.lr_scheduler.StepLR(opt, step_size=2 * steps, gamma=0.5)
    y = torch.from_numpy(ys)
    g = torch.Generator().manual_seed(seed)
    best, best_state, best_epoch = -1.0, None, -1
    for epoch in range(epochs):
        perm = torch.randperm(len(xs), generator=g)
        total, correct, loss_sum = 0, 0, 0.0
        net.train()
        for i in range(0, len(xs), BATCH):
            idx = perm[i:i + BATCH]
            out = net(torch.from_numpy(xs[idx.numpy()]))
            loss = nn.functional.cross_entropy(out, y[idx])
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            loss_sum += float(loss) * len(idx)
            correct += int((out.argmax(1) == y[idx]).sum())
            total += len(idx)
        net.eval()
        score, _ = accuracy(net, vx, vy)
        log(f"epoch {epoch}: loss {loss_sum / total:.4f} train accuracy {correct / total:.4f} "
            f"validation {score:.4f}")
        if score > best:
            best, best_epoch = score, epoch
            best_state = {k: v.clone() for k, v in net.state_dict().items()}
    net.load_state_dict(best_state)
    net.eval()
    return net, best_epoch


def accuracy(net, xs, ys):
    with torch.no_grad():
        pred = net(torch.from_numpy(xs[:])).argmax(1).numpy()
    per_class = {nd.CATEGORY[c]: float((pred[ys == c] == c).mean()) for c in range(len(nd.CATEGORY)) if (ys == c).any()}
    return float((pred == ys).mean()), per_class


def write_weights(path, values):
    v = np.ascontiguousarray(values, dtype="<f4").ravel()
    with open(path, "wb") as f:
        f.write(struct.pack("<i", v.size))
        f.write(v.tobytes())


LAYERS = """[data]
type=data
outputs=data
channels=1
height={h}
width={w}
{rotate}[conv1]
type=conv
inputs={first}
outputs=conv1
windowSize=3
windowStride=1
padding=1
filters={conv1}
weights=conv1_w
biases=conv1_b
[relu1]
type=neuron
inputs=conv1
outputs=conv1
neuronType=RELU
[pool1]
type=pool
inputs=conv1
outputs=pool1
windowSize=2
windowStride=2
poolType=MAX
[conv2]
type=conv
inputs=pool1
outputs=conv2
windowSize=3
windowStride=1
padding=1
filters={conv2}
weights=conv2_w
biases=conv2_b
[relu2]
type=neuron
inputs=conv2
outputs=conv2
neuronType=RELU
[pool2]
type=pool
inputs=conv2
outputs=pool2
windowSize=2
windowStride=2
poolType=MAX
[fc1]
type=fc
inputs=pool2
outputs=fc1
filters={hidden}
weights=fc1_w
biases=fc1_b
[relu3]
type=neuron
inputs=fc1
outputs=fc1
neuronType=RELU
[fc2]
type=fc
inputs=fc1
outputs=fc2
filters=25
weights=fc2_w
biases=fc2_b
[prob]
type=softmax
inputs=fc2
outputs=prob
"""

HEADER = """# Orientation network: 25 classes (CATEGORY order), input 1 x {h} x {w} gray
# levels minus the window mean. Written by modelgen/train_net.py.
votes=3
"""


def export(net, engine_dir, log):
    model = os.path.join(engine_dir, "model")
    weights = os.path.join(model, "weights")
    os.makedirs(weights, exist_ok=True)
    sd = {k: v.detach().numpy().astype(np.float32) for k, v in net.state_dict().items()}
    write_weights(os.path.join(weights, "conv1_w"), sd["conv1.weight"] / np.float32(INPUT_SCALE))
    write_weights(os.path.join(weights, "conv1_b"), sd["conv1.bias"])
    write_weights(os.path.join(weights, "conv2_w"), sd["conv2.weight"])
    write_weights(os.path.join(weights, "conv2_b"), sd["conv2.bias"])
    write_weights(os.path.join(weights, "fc1_w"), sd["fc1.weight"])
    write_weights(os.path.join(weights, "fc1_b"), sd["fc1.bias"])
    write_weights(os.path.join(weights, "fc2_w"), sd["fc2.weight"])
    write_weights(os.path.join(weights, "fc2_b"), sd["fc2.bias"])
    sizes = {"h": nd.NET_H, "w": nd.NET_W, "conv1": net.conv1.out_channels, "conv2": net.conv2.out_channels,
             "hidden": net.fc1.out_features}
    plain = (HEADER + LAYERS).format(rotate="", first="data", **sizes)
    rotated = (HEADER + LAYERS).format(rotate="[rotate]\ntype=rotate\ninputs=data\noutputs=rotated\n",
                                       first="rotated", **sizes)
    with open(os.path.join(model, "model.txt"), "w", newline="\n") as f:
        f.write(plain)
    with open(os.path.join(model, "rotate_model.txt"), "w", newline="\n") as f:
        f.write(rotated)
    log(f"exported {engine_dir}")


def write_golden(net, xs, path):
    """Inputs and softmax outputs of the plain and the rotated net."""
    with torch.no_grad():
        x = torch.from_numpy(xs)
        plain = torch.softmax(net(x), 1).numpy()
        turned = torch.softmax(net(torch.flip(x, dims=(2, 3))), 1).numpy()
    with open(path, "w") as f:
        f.write(f"# windows 1 x {nd.NET_H} x {nd.NET_W}, then 25 outputs of model.txt and of rotate_model.txt "
                "(written by train_net.py)\n")
        f.write(f"{len(xs)}\n")
        for k in range(len(xs)):
            f.write(" ".join(f"{v:.9g}" for v in xs[k].ravel()) + "\n")
            f.write(" ".join(f"{v:.9g}" for v in plain[k]) + "\n")
            f.write(" ".join(f"{v:.9g}" for v in turned[k]) + "\n")


def cached(key, make):
    """The windows made by `make`, kept in TILTSENSE_DATA_CACHE (a scratch
    folder, when set) so that candidates trained on the same data draw it
    once."""
    folder = os.environ.get("TILTSENSE_DATA_CACHE")
    if not folder:
        return make()
    path = os.path.join(folder, key + ".npz")
    if os.path.exists(path):
        data = np.load(path)
        return nd.Windows(data["pixels"], data["means"]), data["ys"]
    xs, ys = make()
    os.makedirs(folder, exist_ok=True)
    np.savez(path, pixels=xs.pixels, means=xs.means, ys=ys)
    return xs, ys


def threads():
    """Training threads (TILTSENSE_TRAIN_THREADS, default 2); a re-run with
    the count the manifest records for a network reproduces its bytes."""
    return int(os.environ.get("TILTSENSE_TRAIN_THREADS", "2"))


def main(dic_dir, test_dir, seed=64, validation_per_class=240, log=print, only=None):
    """Trains and exports both engines, or the one named by `only`; each
    engine depends on its own seed alone, so they may run apart. The line
    accuracy recorded is measured on validation faces."""
    torch.set_num_threads(threads())
    torch.use_deterministic_algorithms(True)
    report = {}
    os.makedirs(test_dir, exist_ok=True)
    for engine, binary, offset, weights, per_class, layers, epochs in ENGINES:
        if only is not None and engine != only:
            continue
        log(f"{engine}: rendering {per_class} windows per class")
        # The key names what the windows depend on, so that a candidate with
        # other weights, another width or other faces never reads stale
        # windows.
        weight_key = "-".join(f"{c}x{w}" for c, w in sorted((weights or {}).items()))
        face_key = hashlib.sha1(json.dumps(lr.TRAIN_FONTS, sort_keys=True).encode()).hexdigest()[:8]
        xs, ys = cached(f"{engine}-{seed + offset}-{per_class}-{nd.NET_W}-{weight_key}-{face_key}", lambda: nd.dataset(
            seed + offset, lr.TRAIN_FONTS, per_class, binary, WINDOWS_PER_LINE, weights, processes=threads()))
        hx, hy = nd.dataset(seed + 100 + offset, lr.VALIDATION_FONTS, validation_per_class, binary,
                            windows_per_line=1, class_weight=weights, processes=threads())
        net, epoch = train(xs, ys, seed + offset, layers, epochs, log, hx, hy)
        total, per = accuracy(net, hx, hy)
        report[engine] = {"validation_line_accuracy": total, "validation_per_class": per, "binary": binary,
                          "class_weights": {nd.CATEGORY[c]: w for c, w in (weights or {}).items()},
                          "train_windows": int(len(xs)), "seed": seed + offset, "epochs": epochs,
                          "epoch_kept": epoch, "layers": dict(zip(("conv1", "conv2", "hidden"), layers)),
                          "train_threads": threads()}
        log(f"{engine}: validation line accuracy {total:.4f}")
        export(net, os.path.join(dic_dir, engine), log)
        pick = [int(np.nonzero(hy == c)[0][0]) for c in (10, 11, 2, 3, 24)]
        write_golden(net, hx[pick], os.path.join(test_dir, f"{engine}_golden.txt"))
    return report
