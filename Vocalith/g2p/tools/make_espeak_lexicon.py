#!/usr/bin/env python3
"""Writes a lexicon cache of words from a word list, read by espeak-ng (test data only: espeak-ng's
data are GPL-3, so the file is made at build time and never committed).

make_espeak_lexicon.py WORDLIST VOICE COUNT WORDS_OUT [LEXICON_OUT]

Picks COUNT words spread evenly over WORDLIST (lower-case words of letters only, at least two),
writes them one a line to WORDS_OUT and, given LEXICON_OUT, a cache whose "lower" maps each word
that espeak-ng reads as one plain word to its phonemes, one piece per character.
"""
import json
import subprocess
import sys
import unicodedata


def pick(path, count):
    words = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            w = unicodedata.normalize("NFC", line.strip())
            if len(w) >= 2 and w.isalpha() and w == w.lower() and w not in seen:
                seen.add(w)
                words.append(w)
    if len(words) < count:
        sys.exit(f"{path}: {len(words)} usable words, {count} wanted")
    step = len(words) / count
    return [words[int(i * step)] for i in range(count)]


def main():
    wordlist, voice, count, words_out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    lexicon_out = sys.argv[5] if len(sys.argv) > 5 else None
    words = pick(wordlist, count)
    with open(words_out, "w", encoding="utf-8") as f:
        f.write("".join(w + "\n" for w in words))
    if lexicon_out is None:
        return
    # One clause a line: each word is read alone, and answered on a line of its own.
    text = "".join(w + ".\n" for w in words)
    result = subprocess.run(["espeak-ng", "-q", "--ipa", "-v", voice, "--stdin"], input=text,
                            capture_output=True, text=True, check=True)
    lines = [l.strip() for l in result.stdout.splitlines() if l.strip()]
    if len(lines) != len(words):
        sys.exit(f"espeak-ng gave {len(lines)} lines for {len(words)} words")
    lower = {}
    for word, ipa in zip(words, lines):
        ipa = unicodedata.normalize("NFC", ipa)
        # Leave out what is not one plain word: language switches, pauses, several words.
        if any(c in ipa for c in " ()_-") or not ipa:
            continue
        lower[word] = list(ipa)
    with open(lexicon_out, "w", encoding="utf-8") as f:
        json.dump({"lower": lower}, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
