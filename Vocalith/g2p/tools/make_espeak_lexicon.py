"""Writes a lexicon cache ("lower": word -> phoneme pieces) of espeak-ng's IPA readings of words
from a Debian word list, for tests and benchmarks of the rule-based front ends. espeak-ng's data
are GPL-3: the output is test data, made at build time and never committed.

Usage: make_espeak_lexicon.py VOICE WORD_LIST COUNT OUTPUT [EXTRA_WORD...]

The EXTRA_WORDs come first (those the list holds), then words spread evenly over the rest of the
list, lower-case letters only, COUNT in all. Readings that switch language ("(en)...") or hold
characters outside the phoneme alphabet are left out.
"""
import json
import subprocess
import sys
import unicodedata


def pieces(ipa):
    """One piece per character: a scalar and the combining marks after it."""
    out = []
    for ch in ipa:
        if out and unicodedata.combining(ch):
            out[-1] += ch
        else:
            out.append(ch)
    return out


def main():
    voice, word_list, count, output = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    extra = sys.argv[5:]
    with open(word_list, encoding="utf-8") as f:
        listed = [w.strip() for w in f if w.strip()]
    candidates = [w for w in listed if w.isalpha() and w == w.lower()]
    known = set(candidates)
    chosen = [w for w in extra if w in known]
    rest = [w for w in candidates if w not in set(chosen)]
    step = max(1, len(rest) // max(1, count - len(chosen)))
    chosen += rest[::step][: count - len(chosen)]

    result = subprocess.run(["espeak-ng", "-q", "--ipa", "-v", voice], input="\n".join(chosen) + "\n",
                            capture_output=True, text=True, check=True)
    # A trailing "-" marks a word espeak-ng would link to the next one.
    readings = [line.strip().rstrip("-") for line in result.stdout.splitlines()]
    if len(readings) != len(chosen):
        sys.exit(f"espeak-ng gave {len(readings)} lines for {len(chosen)} words")
    lower = {}
    for word, ipa in zip(chosen, readings):
        if not ipa or any(c in ipa for c in "()- _"):
            continue
        lower[word] = pieces(ipa)
    with open(output, "w", encoding="utf-8") as f:
        json.dump({"lower": lower}, f, ensure_ascii=False, sort_keys=True)


if __name__ == "__main__":
    main()
