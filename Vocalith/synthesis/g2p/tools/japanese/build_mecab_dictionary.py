#!/usr/bin/python3
"""Compiles a MeCab dictionary for the Japanese front end.

    build_mecab_dictionary.py [--ipadic] <seed folder> <output folder>

The seed folder holds MeCab's dictionary sources (*.csv, char.def, unk.def, matrix.def and, for
IPAdic, the id and rewrite definitions and dicrc). With --ipadic the seeds are Debian's EUC-JP
IPAdic: every file is converted to UTF-8 and each entry's features are reordered so that the
second column is the pronunciation (IPAdic's ninth feature) and the third the reading (its
eighth), the part of speech first and the other columns after them; that is where the front end
reads them. Without it the seeds are taken as UTF-8 and as they stand. The output folder receives
sys.dic, unk.dic, char.bin and matrix.bin from mecab-dict-index, and a dicrc so that the mecab
command can read the same dictionary; for IPAdic also surfaces.txt, its surface forms one a line.
"""

import os
import shutil
import subprocess
import sys
import tempfile

DICT_INDEX = "/usr/lib/mecab/mecab-dict-index"


def reorder(features):
    # IPAdic: pos1..pos4, conjugation type and form, base form, reading, pronunciation.
    cols = list(features) + ["*"] * (9 - len(features))
    return [cols[0], cols[8], cols[7]] + cols[1:7] + cols[9:]


def convert_entries(text, lead):
    """Rewrites the feature columns of each entry line; `lead` is the number of columns before
    the features (surface, left id, right id, cost)."""
    out = []
    for line in text.splitlines():
        if not line.strip() or line.startswith("#"):
            out.append(line)
            continue
        cols = line.split(",")
        out.append(",".join(cols[:lead] + reorder(cols[lead:])))
    return "\n".join(out) + "\n"


def main(argv):
    ipadic = "--ipadic" in argv
    args = [a for a in argv if a != "--ipadic"]
    if len(args) != 2:
        sys.exit(__doc__)
    seeds, output = args
    encoding = "euc_jp" if ipadic else "utf-8"
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(seeds)):
            source = os.path.join(seeds, name)
            if not os.path.isfile(source):
                continue
            with open(source, "rb") as f:
                text = f.read().decode(encoding)
            if ipadic and (name.endswith(".csv") or name == "unk.def"):
                text = convert_entries(text, 4)
            if name == "dicrc":
                text = text.replace("config-charset = EUC-JP", "config-charset = UTF-8")
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        if not os.path.exists(os.path.join(work, "dicrc")):
            with open(os.path.join(work, "dicrc"), "w", encoding="utf-8") as f:
                f.write("cost-factor = 800\nbos-feature = BOS/EOS,*,*\nconfig-charset = UTF-8\n")
        if ipadic:
            # The dictionary's surface forms, for tests and benches that generate text from them.
            surfaces = set()
            for name in os.listdir(work):
                if name.endswith(".csv"):
                    with open(os.path.join(work, name), encoding="utf-8") as f:
                        surfaces.update(line.split(",", 1)[0] for line in f if line.strip())
            with open(os.path.join(output, "surfaces.txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(sorted(surfaces)) + "\n")
        subprocess.run([DICT_INDEX, "-d", work, "-o", output, "-f", "utf-8", "-t", "utf-8"],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "dicrc"), os.path.join(output, "dicrc"))


if __name__ == "__main__":
    main(sys.argv[1:])
