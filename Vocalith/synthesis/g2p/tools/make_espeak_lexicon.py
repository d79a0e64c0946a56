#!/usr/bin/env python3
"""Writes a lexicon cache ("lower": word -> phoneme pieces) of espeak-ng's IPA readings of words
from a Debian word list, for the tests and benchmarks of the rule-based front ends. espeak-ng's
data are GPL-3: the output is test data, made at build time and never committed.

Usage: make_espeak_lexicon.py VOICE WORD_LIST COUNT LEXICON_OUT WORDS_OUT [EXTRA_WORD...]

The EXTRA_WORDs come first (those the list holds), then words spread evenly over the rest of the
list (lower-case letters only, at least two), COUNT in all; WORDS_OUT lists them one a line.
Each word is read as a clause of its own. Readings that switch language ("(en)..."), pause or
hold several words are left out; a piece is one scalar with the combining marks after it.
"""
import json
import subprocess
import sys
import unicodedata


def pieces(ipa):
    out = []
    for ch in ipa:
        if out and unicodedata.combining(ch):
            out[-1] += ch
        else:
            out.append(ch)
    return out


def pick(word_list, count, extra):
    candidates, seen = [], set()
    with open(word_list, encoding="utf-8") as f:
        for line in f:
            w = unicodedata.normalize("NFC", line.strip())
            if len(w) >= 2 and w.isalpha() and w == w.lower() and w not in seen:
                seen.add(w)
                candidates.append(w)
    chosen = [w for w in extra if w in seen]
    rest = [w for w in candidates if w not in set(chosen)]
    wanted = count - len(chosen)
    if len(rest) < wanted:
        sys.exit(f"{word_list}: {len(rest)} usable words, {wanted} wanted")
    step = len(rest) / wanted
    return chosen + [rest[int(i * step)] for i in range(wanted)]


def main():
    voice, word_list, count, lexicon_out, words_out = sys.argv[1:6]
    words = pick(word_list, int(count), sys.argv[6:])
    with open(words_out, "w", encoding="utf-8") as f:
        f.write("".join(w + "\n" for w in words))
    result = subprocess.run(["espeak-ng", "-q", "--ipa", "-v", voice, "--stdin"],
                            input="".join(w + ".\n" for w in words), capture_output=True, text=True, check=True)
    readings = [l.strip() for l in result.stdout.splitlines() if l.strip()]
    if len(readings) != len(words):
        sys.exit(f"espeak-ng gave {len(readings)} lines for {len(words)} words")
    lower = {}
    for word, ipa in zip(words, readings):
        # A trailing "-" marks a word espeak-ng would link to the next one.
        ipa = unicodedata.normalize("NFC", ipa).rstrip("-")
        if not ipa or any(c in ipa for c in " ()_-"):
            continue
        lower[word] = pieces(ipa)
    with open(lexicon_out, "w", encoding="utf-8") as f:
        json.dump({"lower": lower}, f, ensure_ascii=False, sort_keys=True)


if __name__ == "__main__":
    main()
