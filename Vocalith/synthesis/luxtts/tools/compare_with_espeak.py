#!/usr/bin/env python3
"""Checks the phone table against espeak-ng: the share of the lexicon's `mid` forms equal to
espeak-ng's en-us IPA over the distinct words of a text, exactly and with stress marks left out,
and the most frequent phone differences. Run by hand after a build:

    Vocalith/synthesis/luxtts/tools/compare_with_espeak.py build/Vocalith/synthesis/luxtts/resources [text file]
"""
import collections
import difflib
import json
import re
import subprocess
import sys
import zlib

folder = sys.argv[1]
text = open(sys.argv[2] if len(sys.argv) > 2 else "/usr/share/common-licenses/GPL-3", encoding="utf-8").read()
lexicon = zlib.decompress(open(folder + "/luxtts_en_us_lexicon.tsv.zz", "rb").read(), -15).decode("utf-8")
mid = {f[0]: f[1] for f in (line.split("\t") for line in lexicon.split("\n")) if len(f) >= 2}
words = sorted({w for w in re.findall(r"[a-z]+", text.lower()) if w in mid})
exact = unstressed = 0
diffs = collections.Counter()
for w in words:
    theirs = subprocess.run(["espeak-ng", "-q", "--ipa", "-v", "en-us", w], capture_output=True, text=True).stdout.strip()
    ours = mid[w]
    exact += ours == theirs
    plain = lambda s: re.sub("[ˈˌ]", "", s)
    unstressed += plain(ours) == plain(theirs)
    for op, a, b, c, d in difflib.SequenceMatcher(None, plain(ours), plain(theirs)).get_opcodes():
        if op != "equal":
            diffs[(plain(ours)[a:b], plain(theirs)[c:d])] += 1
print(f"{len(words)} distinct words: {exact / len(words):.1%} equal, {unstressed / len(words):.1%} equal without stress marks")
for (a, b), n in diffs.most_common(12):
    print(f"  ours {a!r} espeak {b!r}: {n}")
