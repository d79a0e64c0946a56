#!/usr/bin/env python3
"""Writes the LuxTTS pronunciation resources from Debian's CMU dictionary (festlex-cmu).

Usage: make_luxtts_resources.py <cmudict-0.4.out> <aux source json> <lexicon.zz> <aux.json>

The lexicon: one row per lower-cased word, its first entry's phones in IPA with the stress mark
right before each stressed vowel, and the variant forms of the aux source's "variants" laid over
it; tab-separated, LF line ends, raw DEFLATE. The aux document: the aux source's phrases, word
sets and letter names, and the homographs: words with entries tagged n, v or v_p ("noun", "verb",
"past"), and the common contractions, each made from its stem's reading and the sound of its
ending (the dictionary writes no apostrophes).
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


# Contractions: the ending, then the stems it joins. The sound of an ending depends on the stem's
# last sound, as the plural's does.
CONTRACTIONS = {
    "n't": ["is", "was", "are", "does", "did", "has", "have", "had", "should", "could", "would", "need", "might"],
    "'m": ["i"],
    "'re": ["you", "we", "they", "who"],
    "'ll": ["i", "you", "he", "she", "we", "they", "it", "that", "there", "who", "what"],
    "'ve": ["i", "you", "we", "they", "who", "could", "would", "should", "might", "must"],
    "'d": ["i", "you", "he", "she", "we", "they", "it", "that", "there", "who"],
    "'s": ["it", "that", "what", "he", "she", "there", "here", "who", "where", "how", "let"],
}
# Forms whose stem changes its vowel or loses a sound; written out.
IRREGULAR_CONTRACTIONS = {
    "don't": "dˈoʊnt", "won't": "wˈoʊnt", "can't": "kˈænt", "shan't": "ʃˈænt", "ain't": "ˈeɪnt",
    "weren't": "wˈɜːnt", "mustn't": "mˈʌsənt", "o'clock": "əklˈɑːk", "y'all": "jˈɔːl", "ma'am": "mˈæm",
}
# Words the dictionary lacks that the normaliser writes: the stem and the sound added ("missus",
# which the normaliser writes for "Mrs.", is read as the dictionary reads "mrs").
INFLECTED = {"cubed": ("cube", "d"), "missus": ("mrs", "")}
IPA_VOWELS = set("aeiouæɑɐɔəɛɜɪʊʌʉɒɚᵻː")


def stressed(pron):
    """The reading with a primary stress, put before its first vowel when it has none."""
    if "ˈ" in pron:
        return pron
    for i, c in enumerate(pron):
        if c in IPA_VOWELS:
            return pron[:i] + "ˈ" + pron[i:]
    return pron


def contraction(stem, ending):
    after_vowel = stem[-1] in IPA_VOWELS
    if ending == "n't":
        return stem + ("nt" if after_vowel or stem.endswith("ɹ") else "ənt")
    if ending == "'s":
        return stem + ("ɪz" if stem[-1] in "szʃʒ" else "s" if stem[-1] in "ptkfθ" else "z")
    sound = {"'m": "m", "'re": "ɹ", "'ll": "l", "'ve": "v", "'d": "d"}[ending]
    return stem + (sound if after_vowel or ending in ("'m", "'re") else "ə" + sound)


def add_contractions(rows, homographs):
    for ending, stems in CONTRACTIONS.items():
        for stem in stems:
            if stem not in rows:
                sys.exit("contraction of a word the dictionary lacks: " + stem)
            # 'does' is first read as the plural of 'doe'; the contraction is of the verb.
            reading = homographs.get(stem, {}).get("verb", rows[stem])
            rows[stem + ending] = contraction(stressed(reading), ending)
    rows.update(IRREGULAR_CONTRACTIONS)
    for word, (stem, sound) in INFLECTED.items():
        rows.setdefault(word, rows[stem] + sound)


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
    add_contractions(rows, homographs)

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
