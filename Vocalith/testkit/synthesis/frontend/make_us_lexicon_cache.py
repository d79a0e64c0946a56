#!/usr/bin/env python3
"""Writes the English test lexicon "us_lexicon_cache.json" from Debian's CMU dictionary (festlex-cmu).

Usage: make_us_lexicon_cache.py <cmudict-0.4.out> <us_lexicon_cache.json>

Test data only. The document has the two maps of the English lexicon cache:
- "lower": every word of the dictionary, lower-cased, with its first entry;
- "caseSensitive": the words the dictionary writes with capitals, as written (first entry), and the
  26 letters "A" to "Z" with their names (the entry tagged "n" where the letter has several).
Each pronunciation is a list of tokens, one Unicode scalar each, so that every token is one symbol
of the phoneme alphabet: the stress mark "ˈ" (primary) or "ˌ" (secondary) stands as its own token
right before the first letter of the stressed vowel.

ARPAbet to the phoneme alphabet (the dictionary's phones; stress 0 is unstressed):

  vowel  stressed  unstressed     consonant  symbol     consonant  symbol
  aa     ɑ         ɑ              b          b          n          n
  ae     æ         æ              ch         ʧ          ng         ŋ
  ah     ʌ         ə              d          d          p          p
  ao     ɔ         ɔ              dh         ð          r          ɹ
  aw     aʊ        aʊ             f          f          s          s
  ax     ə         ə              g          ɡ (U+0261) sh         ʃ
  ay     aɪ        aɪ             hh         h          t          t
  eh     ɛ         ɛ              jh         ʤ          th         θ
  er     ɜɹ        əɹ             k          k          v          v
  ey     eɪ        eɪ             l          l          w          w
  ih     ɪ         ɪ              m          m          y          j
  iy     i         i                                    z          z
  ow     oʊ        oʊ                                   zh         ʒ
  oy     ɔɪ        ɔɪ
  uh     ʊ         ʊ
  uw     u         u
"""
import json
import re
import sys

VOWELS = {
    "aa": ("ɑ", "ɑ"), "ae": ("æ", "æ"), "ah": ("ʌ", "ə"), "ao": ("ɔ", "ɔ"), "aw": ("aʊ", "aʊ"),
    "ax": ("ə", "ə"), "ay": ("aɪ", "aɪ"), "eh": ("ɛ", "ɛ"), "er": ("ɜɹ", "əɹ"), "ey": ("eɪ", "eɪ"),
    "ih": ("ɪ", "ɪ"), "iy": ("i", "i"), "ow": ("oʊ", "oʊ"), "oy": ("ɔɪ", "ɔɪ"), "uh": ("ʊ", "ʊ"),
    "uw": ("u", "u"),
}
CONSONANTS = {
    "b": "b", "ch": "ʧ", "d": "d", "dh": "ð", "f": "f", "g": "ɡ", "hh": "h", "jh": "ʤ", "k": "k",
    "l": "l", "m": "m", "n": "n", "ng": "ŋ", "p": "p", "r": "ɹ", "s": "s", "sh": "ʃ", "t": "t",
    "th": "θ", "v": "v", "w": "w", "y": "j", "z": "z", "zh": "ʒ",
}
STRESS = {"0": "", "1": "ˈ", "2": "ˌ"}
ENTRY = re.compile(r'^\("((?:[^"\\]|\\.)*)" (\S+) \((.*)\)\)$')
SYLLABLE = re.compile(r'\(\(([^()]*)\) ([012])\)')


def tokens(syllables):
    out = []
    for phones, stress in SYLLABLE.findall(syllables):
        for phone in phones.split():
            if phone in VOWELS:
                out.extend(STRESS[stress] + VOWELS[phone][0 if stress != "0" else 1])
            else:
                out.extend(CONSONANTS[phone])
    return out


def main(dictionary, output):
    lower, case_sensitive, letters = {}, {}, {}
    with open(dictionary, encoding="latin-1") as f:
        for line in f:
            m = ENTRY.match(line.strip())
            if not m:
                continue
            word, tag, pron = m.group(1), m.group(2), tokens(m.group(3))
            lower.setdefault(word.lower(), pron)
            if word != word.lower():
                case_sensitive.setdefault(word, pron)
            if len(word) == 1 and word.isalpha() and (tag == "n" or word not in letters):
                letters[word] = pron
    for letter, pron in letters.items():
        case_sensitive[letter.upper()] = pron
    if len(letters) != 26:
        sys.exit("the dictionary lacks letter names: %d found" % len(letters))
    with open(output, "w", encoding="utf-8") as f:
        json.dump({"lower": lower, "caseSensitive": case_sensitive}, f, ensure_ascii=False,
                  sort_keys=True, separators=(",", ":"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
