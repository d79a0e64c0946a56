#!/usr/bin/env python3
"""Writes the LuxTTS pronunciation resources from Debian's CMU dictionary (festlex-cmu).

Usage: make_luxtts_resources.py <cmudict-0.4.out> <aux source json> <lexicon.zz> <aux.json>

The lexicon: one row per lower-cased word, its first entry's phones in IPA with the stress mark
right before each stressed vowel, and the variant forms of the aux source's "variants" laid over
it; tab-separated, LF line ends, raw DEFLATE. The aux document: the aux source's phrases, word
sets and letter names, and the homographs: words with entries tagged n, v or v_p ("noun", "verb",
"past").
"""
import json
import re
import sys
import zlib

VOWELS = {
    "aa": "ɑː", "ae": "æ", "ah": "ʌ", "ao": "ɔː", "aw": "aʊ", "ax": "ə", "ay": "aɪ", "eh": "ɛ",
    "er": "ɜː", "ey": "eɪ", "ih": "ɪ", "iy": "iː", "ow": "oʊ", "oy": "ɔɪ", "uh": "ʊ", "uw": "uː",
}
# Unstressed, these are short (or r-coloured): 'happy' ends in i, 'butter' in ɚ.
UNSTRESSED = {"er": "ɚ", "iy": "i", "uw": "u"}
CONSONANTS = {
    "b": "b", "ch": "tʃ", "d": "d", "dh": "ð", "f": "f", "g": "ɡ", "hh": "h", "jh": "dʒ", "k": "k",
    "l": "l", "m": "m", "n": "n", "ng": "ŋ", "p": "p", "r": "ɹ", "s": "s", "sh": "ʃ", "t": "t",
    "th": "θ", "v": "v", "w": "w", "y": "j", "z": "z", "zh": "ʒ",
}
STRESS = {"0": "", "1": "ˈ", "2": "ˌ"}
TAGS = {"n": "noun", "v": "verb", "v_p": "past"}
COLUMNS = ["final", "unstr", "vowel", "pause", "start", "rvar"]
ENTRY = re.compile(r'^\("((?:[^"\\]|\\.)*)" (\S+) \((.*)\)\)$')
SYLLABLE = re.compile(r'\(\(([^()]*)\) ([012])\)')


def ipa(syllables):
    out = []
    for phones, stress in SYLLABLE.findall(syllables):
        for phone in phones.split():
            if phone in VOWELS:
                sound = VOWELS[phone]
                if stress == "0" and phone in UNSTRESSED:
                    sound = UNSTRESSED[phone]
                out.append(STRESS[stress] + sound)
            else:
                out.append(CONSONANTS[phone])
    return "".join(out)


def main(dictionary, source, lexicon_out, aux_out):
    rows, homographs = {}, {}
    with open(dictionary, encoding="latin-1") as f:
        for line in f:
            m = ENTRY.match(line.strip())
            if not m:
                continue
            word, tag, body = m.group(1).lower(), m.group(2), m.group(3)
            if "\t" in word or "\n" in word:
                continue
            pron = ipa(body)
            rows.setdefault(word, pron)
            if tag in TAGS:
                homographs.setdefault(word, {}).setdefault(TAGS[tag], pron)
    # A word is a homograph only where the dictionary reads it more than one way by its tag.
    homographs = {w: t for w, t in homographs.items() if len(set(t.values())) > 1}

    with open(source, encoding="utf-8") as f:
        aux = json.load(f)
    lines = []
    variants = aux.pop("variants")
    for word in sorted(rows):
        fields = [word, rows[word]] + [variants.get(word, {}).get(c, "") for c in COLUMNS]
        while len(fields) > 2 and fields[-1] == "":
            fields.pop()
        lines.append("\t".join(fields))
    missing = sorted(set(variants) - set(rows))
    if missing:
        sys.exit("variants for words the dictionary lacks: " + ", ".join(missing))
    text = ("\n".join(lines) + "\n").encode("utf-8")
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    with open(lexicon_out, "wb") as f:
        f.write(deflate.compress(text) + deflate.flush())

    aux["homographs"] = homographs
    with open(aux_out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(aux, f, ensure_ascii=False, sort_keys=True, indent=0)
        f.write("\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
