"""The typefaces the orientation unit's generators may use, split by family
into three disjoint sets:

- "train": the only faces the detector and the networks learn from;
- "validation": the only pages any choice is made with (model size, epochs,
  variation shares, added faces);
- "test": pages rendered once per candidate for the README figures and the
  accuracy test's slice.

A family is a typeface design, whatever its weights, widths and italics, and
whichever script it is used for; faces of one design sold under two names
(a metric clone and its source) count as one family. Every face is named by
its file; nothing here globs a font folder.

The faces of fonts-dejavu, fonts-liberation, fonts-freefont and fonts-droid
are kept for independent evaluation: they are in no set, and `check()`
refuses any face that one of those packages installs. Designs those faces
come from or share (the URW Nimbus faces FreeFont is drawn from, Noto's
Droid lineage) are kept out of training and validation and serve only the
test set.
"""
import os
import subprocess

FONTS = "/usr/share/fonts"
TEXMF = "/usr/share/texmf/fonts/opentype/public"

RESERVED_PACKAGES = ("fonts-dejavu", "fonts-dejavu-core", "fonts-dejavu-extra", "fonts-liberation",
                     "fonts-liberation2", "fonts-freefont-ttf", "fonts-freefont-otf", "fonts-droid-fallback")
RESERVED_FOLDERS = ("dejavu", "liberation", "liberation2", "freefont", "droid", "fonts-dejavu-core",
                    "fonts-dejavu-extra")

SETS = ("train", "validation", "test")


def _f(rel, index=0):
    return (rel if rel.startswith("/") else f"{FONTS}/{rel}", index)


def _urw(name):
    return _f(f"opentype/urw-base35/{name}.otf")


def _gyre(name):
    return _f(f"{TEXMF}/tex-gyre/texgyre{name}.otf")


# family: (set, Debian package, scripts, faces). A face is (file, index in
# a collection). "latin" also serves the capitals, digit and dot-matrix
# classes.
FAMILIES = {
    # --- training ------------------------------------------------------
    "URW Gothic": ("train", "fonts-urw-base35 fonts-texgyre", ("latin", "cyrillic"), [
        _urw("URWGothic-Book"), _urw("URWGothic-BookOblique"), _urw("URWGothic-Demi"),
        _urw("URWGothic-DemiOblique"), _gyre("adventor-regular"), _gyre("adventor-bold")]),
    "PT Sans": ("train", "fonts-paratype", ("latin", "cyrillic"), [
        _f("truetype/paratype/PTS55F.ttf"), _f("truetype/paratype/PTS56F.ttf"), _f("truetype/paratype/PTS75F.ttf"),
        _f("truetype/paratype/PTS76F.ttf"), _f("truetype/paratype/PTN57F.ttf")]),
    "PT Serif": ("train", "fonts-paratype", ("latin", "cyrillic"), [
        _f("truetype/paratype/PTF55F.ttf"), _f("truetype/paratype/PTF56F.ttf"), _f("truetype/paratype/PTF75F.ttf"),
        _f("truetype/paratype/PTF76F.ttf")]),
    "PT Mono": ("train", "fonts-paratype", ("latin", "cyrillic"), [
        _f("truetype/paratype/PTM55F.ttf"), _f("truetype/paratype/PTM75F.ttf")]),
    "Roboto": ("train", "fonts-roboto-unhinted", ("latin", "cyrillic"), [
        _f(f"truetype/roboto/unhinted/RobotoTTF/Roboto-{s}.ttf")
        for s in ("Regular", "Italic", "Bold", "BoldItalic", "Light", "Medium", "Black")] + [
        _f(f"truetype/roboto/unhinted/RobotoCondensed-{s}.ttf") for s in ("Regular", "Bold")]),
    "Computer Modern": ("train", "fonts-cmu fonts-lmodern", ("latin", "cyrillic"), [
        _f(f"truetype/cmu/{n}.ttf") for n in ("cmunrm", "cmunbx", "cmunti", "cmunbi", "cmunss", "cmunsx",
                                              "cmunsi", "cmuntt", "cmuntb")] + [
        _f(f"{TEXMF}/lm/lmroman10-regular.otf"), _f(f"{TEXMF}/lm/lmroman10-bold.otf")]),
    "Gentium": ("train", "fonts-sil-gentium", ("latin", "cyrillic"), [
        _f("truetype/gentium/Gentium-R.ttf"), _f("truetype/gentium/Gentium-I.ttf")]),
    "Andika": ("train", "fonts-sil-andika", ("latin", "cyrillic"), [
        _f(f"truetype/andika/Andika-{s}.ttf") for s in ("Regular", "Bold", "Italic")]),
    "EB Garamond": ("train", "fonts-ebgaramond", ("latin",), [
        _f(f"opentype/ebgaramond/EBGaramond{s}.otf")
        for s in ("12-Regular", "12-Italic", "12-Bold", "08-Regular")]),
    "Caladea": ("train", "fonts-crosextra-caladea", ("latin",), [
        _f(f"truetype/crosextra/Caladea-{s}.ttf") for s in ("Regular", "Bold", "Italic", "BoldItalic")]),
    "STIX": ("train", "fonts-stix", ("latin", "cyrillic"), [
        _f(f"opentype/stix-word/STIX-{s}.otf") for s in ("Regular", "Bold", "Italic", "BoldItalic")]),
    "Junicode": ("train", "fonts-junicode", ("latin",), [
        _f(f"opentype/junicode/JunicodeTwoBeta-{s}.otf") for s in ("Regular", "Bold", "Italic", "Condensed")]),
    "Cantarell": ("train", "fonts-cantarell", ("latin", "cyrillic"), [
        _f(f"opentype/cantarell/Cantarell-{s}.otf") for s in ("Regular", "Bold", "Light")]),
    "Accanthis": ("train", "fonts-adf-accanthis", ("latin",), [
        _f(f"truetype/adf/AccanthisADFStd-{s}.otf") for s in ("Regular", "Bold", "Italic")]),
    "Gillius": ("train", "fonts-adf-gillius", ("latin",), [
        _f(f"truetype/adf/GilliusADF-{s}.otf") for s in ("Regular", "Bold", "Italic", "Cond")]),
    "Inconsolata": ("train", "fonts-inconsolata", ("latin",), [_f("truetype/inconsolata/Inconsolata.otf")]),
    "Yrsa": ("train", "fonts-yrsa-rasa", ("latin",), [
        _f(f"truetype/fonts-yrsa-rasa/Yrsa-{s}.ttf") for s in ("Regular", "Bold", "Italic", "Light")]),
    "Oxygen": ("train", "fonts-oxygen", ("latin",), [
        _f("truetype/oxygen/Oxygen-Sans.ttf"), _f("truetype/oxygen/Oxygen-Sans-Bold.ttf")]),
    "Noto Sans Arabic": ("train", "fonts-noto-core", ("arabic",), [
        _f("truetype/noto/NotoSansArabic-Regular.ttf"), _f("truetype/noto/NotoSansArabic-Bold.ttf")]),
    "KACST": ("train", "fonts-kacst", ("arabic",), [
        _f(f"truetype/kacst/Kacst{s}.ttf") for s in ("Book", "Naskh", "Office", "Letter", "Farsi", "Pen",
                                                     "Screen", "Title")]),
    "Noto Sans Thai": ("train", "fonts-noto-core", ("thai",), [
        _f("truetype/noto/NotoSansThai-Regular.ttf"), _f("truetype/noto/NotoSansThai-Bold.ttf")]),
    "TLWG": ("train", "fonts-thai-tlwg", ("thai",), [
        _f(f"truetype/tlwg/{s}.ttf") for s in ("Garuda", "Garuda-Bold", "Loma", "Loma-Oblique", "Norasi",
                                               "Norasi-Bold", "Purisa", "Sawasdee", "TlwgTypist", "Umpush",
                                               "Umpush-Bold", "TlwgMono", "TlwgTypewriter")]),
    "Noto Sans CJK": ("train", "fonts-noto-cjk", ("cjk", "hangul"), [
        _f("opentype/noto/NotoSansCJK-Regular.ttc", 0), _f("opentype/noto/NotoSansCJK-Regular.ttc", 2),
        _f("opentype/noto/NotoSansCJK-Bold.ttc", 0), _f("opentype/noto/NotoSansCJK-Bold.ttc", 2)]),
    "IPA Mincho": ("train", "fonts-ipafont-mincho", ("cjk",), [_f("opentype/ipafont-mincho/ipam.ttf")]),
    "AR PL UMing": ("train", "fonts-arphic-uming", ("cjk",), [_f("truetype/arphic/uming.ttc", 0)]),
    "Nanum Gothic": ("train", "fonts-nanum", ("hangul",), [
        _f("truetype/nanum/NanumGothic.ttf"), _f("truetype/nanum/NanumGothicBold.ttf")]),
    "Un Batang": ("train", "fonts-unfonts-core", ("hangul",), [
        _f("truetype/unfonts-core/UnBatang.ttf"), _f("truetype/unfonts-core/UnBatangBold.ttf")]),
    "Un Dotum": ("train", "fonts-unfonts-core", ("hangul",), [
        _f("truetype/unfonts-core/UnDotum.ttf"), _f("truetype/unfonts-core/UnDotumBold.ttf")]),
    "Un Graphic": ("train", "fonts-unfonts-core", ("hangul",), [_f("truetype/unfonts-core/UnGraphic.ttf")]),
    # --- validation ----------------------------------------------------
    "Linux Libertine": ("validation", "fonts-linuxlibertine", ("latin", "cyrillic"), [
        _f(f"opentype/linux-libertine/LinLibertine_{s}.otf") for s in ("R", "RB", "RI", "RZ")]),
    "Linux Biolinum": ("validation", "fonts-linuxlibertine", ("latin", "cyrillic"), [
        _f(f"opentype/linux-libertine/LinBiolinum_{s}.otf") for s in ("R", "RB", "RI")]),
    "Charis SIL": ("validation", "fonts-sil-charis", ("latin", "cyrillic"), [
        _f(f"truetype/charis/CharisSIL-{s}.ttf") for s in ("Regular", "Bold", "Italic")]),
    "Lato": ("validation", "fonts-lato fonts-crosextra-carlito", ("latin", "cyrillic"), [
        _f(f"truetype/lato/Lato-{s}.ttf") for s in ("Regular", "Bold", "Italic", "Light", "Black")] + [
        _f("truetype/crosextra/Carlito-Regular.ttf")]),
    "Go": ("validation", "fonts-go", ("latin", "cyrillic"), [
        _f(f"fonts-go/Go-{s}.ttf") for s in ("Regular", "Bold", "Italic", "Mono", "Mono-Bold")]),
    "Quattrocento": ("validation", "fonts-quattrocento", ("latin",), [
        _f("opentype/quattrocento/Quattrocento-Regular.otf")]),
    "Amiri": ("validation", "fonts-hosny-amiri", ("arabic",), [
        _f("opentype/fonts-hosny-amiri/Amiri-Regular.ttf"), _f("opentype/fonts-hosny-amiri/Amiri-Bold.ttf")]),
    "Noto Kufi Arabic": ("validation", "fonts-noto-core", ("arabic",), [
        _f("truetype/noto/NotoKufiArabic-Regular.ttf")]),
    "Kinnari": ("validation", "fonts-thai-tlwg", ("thai",), [
        _f("truetype/tlwg/Kinnari.ttf"), _f("truetype/tlwg/Kinnari-Bold.ttf")]),
    "Waree": ("validation", "fonts-thai-tlwg", ("thai",), [_f("truetype/tlwg/Waree.ttf")]),
    "Noto Looped Thai": ("validation", "fonts-noto-core", ("thai",), [
        _f("truetype/noto/NotoLoopedThai-Regular.ttf")]),
    "WenQuanYi Zen Hei": ("validation", "fonts-wqy-zenhei", ("cjk", "hangul"), [_f("truetype/wqy/wqy-zenhei.ttc", 0)]),
    "Nanum Myeongjo": ("validation", "fonts-nanum", ("hangul",), [_f("truetype/nanum/NanumMyeongjo.ttf")]),
    "Un Pilgi": ("validation", "fonts-unfonts-core", ("hangul",), [_f("truetype/unfonts-core/UnPilgi.ttf")]),
    # --- test ----------------------------------------------------------
    "Nimbus Sans": ("test", "fonts-urw-base35 fonts-texgyre", ("latin", "cyrillic"), [
        _urw(f"NimbusSans-{s}") for s in ("Regular", "Italic", "Bold", "BoldItalic")] + [
        _urw("NimbusSansNarrow-Regular"), _urw("NimbusSansNarrow-Bold"), _gyre("heros-regular")]),
    "Nimbus Roman": ("test", "fonts-urw-base35 fonts-texgyre", ("latin", "cyrillic"), [
        _urw(f"NimbusRoman-{s}") for s in ("Regular", "Italic", "Bold", "BoldItalic")] + [_gyre("termes-regular")]),
    "Nimbus Mono": ("test", "fonts-urw-base35 fonts-texgyre fonts-courier-prime", ("latin", "cyrillic"), [
        _urw("NimbusMonoPS-Regular"), _urw("NimbusMonoPS-Bold"), _gyre("cursor-regular"),
        _f("opentype/courier-prime/Courier Prime.otf")]),
    "C059": ("test", "fonts-urw-base35 fonts-texgyre", ("latin", "cyrillic"), [
        _urw(f"C059-{s}") for s in ("Roman", "Italic", "Bold")] + [_gyre("schola-regular")]),
    "P052": ("test", "fonts-urw-base35 fonts-texgyre", ("latin", "cyrillic"), [
        _urw(f"P052-{s}") for s in ("Roman", "Italic", "Bold")] + [_gyre("pagella-regular")]),
    "URW Bookman": ("test", "fonts-urw-base35 fonts-texgyre", ("latin", "cyrillic"), [
        _urw(f"URWBookman-{s}") for s in ("Light", "LightItalic", "Demi")] + [_gyre("bonum-regular")]),
    "Noto Sans": ("test", "fonts-noto-core", ("latin", "cyrillic"), [
        _f(f"truetype/noto/NotoSans-{s}.ttf") for s in ("Regular", "Bold", "Italic")]),
    "Noto Serif": ("test", "fonts-noto-core", ("latin", "cyrillic"), [
        _f(f"truetype/noto/NotoSerif-{s}.ttf") for s in ("Regular", "Bold", "Italic")]),
    "Scheherazade": ("test", "fonts-sil-scheherazade", ("arabic",), [
        _f("truetype/scheherazade/Scheherazade-Regular.ttf")]),
    "Noto Naskh Arabic": ("test", "fonts-noto-core", ("arabic",), [
        _f("truetype/noto/NotoNaskhArabic-Regular.ttf"), _f("truetype/noto/NotoNaskhArabic-Bold.ttf")]),
    "Laksaman": ("test", "fonts-thai-tlwg", ("thai",), [_f("truetype/tlwg/Laksaman.ttf")]),
    "Tlwg Typo": ("test", "fonts-thai-tlwg", ("thai",), [_f("truetype/tlwg/TlwgTypo.ttf")]),
    "Noto Serif Thai": ("test", "fonts-noto-core", ("thai",), [_f("truetype/noto/NotoSerifThai-Regular.ttf")]),
    "Noto Serif CJK": ("test", "fonts-noto-cjk", ("cjk", "hangul"), [
        _f("opentype/noto/NotoSerifCJK-Regular.ttc", 0), _f("opentype/noto/NotoSerifCJK-Regular.ttc", 1),
        _f("opentype/noto/NotoSerifCJK-Bold.ttc", 2)]),
    "IPA Gothic": ("test", "fonts-ipafont-gothic", ("cjk",), [_f("opentype/ipafont-gothic/ipag.ttf")]),
    "Nanum Barun Gothic": ("test", "fonts-nanum", ("hangul",), [_f("truetype/nanum/NanumBarunGothic.ttf")]),
    "Un Gungseo": ("test", "fonts-unfonts-core", ("hangul",), [_f("truetype/unfonts-core/UnGungseo.ttf")]),
}

SCRIPTS = ("latin", "cyrillic", "arabic", "thai", "cjk", "hangul")

# Hangul from collections: index 1 of the Noto CJK files is the Korean face.
_HANGUL_INDEX = {"NotoSansCJK": 1, "NotoSerifCJK": 1}


def packages():
    """Debian packages the families come from."""
    out = set()
    for _, package, _, _ in FAMILIES.values():
        out.update(package.split())
    return sorted(out)


def families(which):
    return [name for name, (s, _, _, _) in FAMILIES.items() if s == which]


def faces(which, script):
    """{family: [faces]} of one set for one script."""
    out = {}
    for name, (s, _, scripts, fs) in FAMILIES.items():
        if s != which or script not in scripts:
            continue
        picked = list(fs)
        if script == "hangul":
            picked = [(p, _HANGUL_INDEX.get(os.path.basename(p).split("-")[0], i)) for p, i in fs]
            picked = sorted(set(picked), key=picked.index)
        if script == "cjk":
            picked = [(p, i) for p, i in picked if not (i == 1 and "NotoS" in p)]
        out[name] = picked
    return out


def face_list(which, script):
    """All faces of one set for one script (for drawing lines at random)."""
    return [f for fs in faces(which, script).values() for f in fs]


def by_script(which):
    return {script: face_list(which, script) for script in SCRIPTS}


def family_of(face):
    for name, (_, _, _, fs) in FAMILIES.items():
        if any(f[0] == face[0] for f in fs):
            return name
    return None


def _owning_packages(paths):
    """{path: package} for the files dpkg knows, in one query."""
    try:
        out = subprocess.run(["dpkg-query", "-S"] + sorted(paths), capture_output=True, text=True).stdout
    except OSError:
        return {}
    owners = {}
    for line in out.splitlines():
        package, _, path = line.partition(": ")
        owners[path.strip()] = package.split(":")[0].strip()
    return owners


def check():
    """Refuses missing faces, reserved faces, a family in two sets and a face
    file listed under two families."""
    seen = {}
    for name, (which, _, _, fs) in FAMILIES.items():
        assert which in SETS, name
        for path, _ in fs:
            real = os.path.realpath(path)
            if not os.path.exists(real):
                raise FileNotFoundError(f"{name}: {path} (run modelgen/setup-deps)")
            if set(real.split(os.sep)) & set(RESERVED_FOLDERS):
                raise ValueError(f"{name}: {path} is a reserved face")
            if seen.get(real, name) != name:
                raise ValueError(f"{path} listed under {seen[real]} and {name}")
            seen[real] = name
    for path, package in _owning_packages(seen).items():
        if any(package == p or package.startswith(p + ",") for p in RESERVED_PACKAGES):
            raise ValueError(f"{path} is a reserved face ({package})")
    return True
