#!/usr/bin/python3
"""A plain Python transcription of Supertonic-3's text processor (unicodedata's NFKD, the tables,
re) and chunker (grapheme clusters by the regex module's \\X), the reference of the tests and of
bench/supertonic.

  supertonic_text_reference.py process INPUT.json
      INPUT.json: {"indexer": [...], "cases": [[language, text], ...]}; prints one JSON list with,
      per case, {"tagged", "ids", "mask"} or {"error": "unsupportedLanguage" | "emptyText"}.
  supertonic_text_reference.py bench TEXT.json PASSES
      TEXT.json: [[language, text], ...]. Cuts each text as the manager does (57 characters for
      "ko" and "ja", 70 for the others) and runs the processor on every chunk, PASSES times; prints
      the seconds of one pass, then one JSON line with [chunk, ids or error] per chunk.
"""
import json
import re
import sys
import time
import unicodedata

T = 128
AVAILABLE = ["en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et", "fi", "fr", "hi", "hr", "hu",
             "id", "it", "lt", "lv", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi", "na"]
REPLACEMENTS = [("\u2013", "-"), ("\u2011", "-"), ("\u2014", "-"), ("_", " "), ("\u201c", '"'), ("\u201d", '"'),
                ("\u2018", "'"), ("\u2019", "'"), ("\u00b4", "'"), ("`", "'"), ("[", " "), ("]", " "), ("|", " "),
                ("/", " "), ("#", " "), ("\u2192", " "), ("\u2190", " ")]
REMOVED = ["\u2665", "\u2606", "\u2661", "\u00a9", "\\"]
EXPANSIONS = [("@", " at "), ("e.g.,", "for example, "), ("i.e.,", "that is, ")]
SPACE_FIXES = [" ,", " .", " !", " ?", " ;", " :", " '"]
DOUBLED = ['"', "'", "`"]
RANGES = [(0x1F300, 0x1F64F), (0x1F680, 0x1FAFF), (0x2600, 0x27BF), (0x1F1E6, 0x1F1FF)]
# The White_Space property: ICU's "\s", and the trim set (category Z, U+0009 to U+000D, U+0085).
WHITE = "\t\n\u000b\u000c\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009" \
        "\u200a\u2028\u2029\u202f\u205f\u3000"
SPACE_RUN = re.compile("[" + re.escape(WHITE) + "]+")
FINAL = re.compile("[" + re.escape(".!?;:,'\"\u201c\u201d\u2018\u2019)]}\u2026\u3002\u300d\u300f\u3011\u3009"
                                   "\u300b\u203a\u00bb") + "]$")


class Refused(Exception):
    pass


def normalize(text):
    text = unicodedata.normalize("NFKD", text)
    text = "".join(c for c in text if not any(lo <= ord(c) <= hi for lo, hi in RANGES))
    for a, b in REPLACEMENTS:
        text = text.replace(a, b)
    for a in REMOVED:
        text = text.replace(a, "")
    for a, b in EXPANSIONS:
        text = text.replace(a, b)
    for a in SPACE_FIXES:
        text = text.replace(a, a[1:])
    for c in DOUBLED:
        while c + c in text:
            text = text.replace(c + c, c)
    text = SPACE_RUN.sub(" ", text)
    text = text.strip(WHITE)
    if text and not FINAL.search(text):
        text += "."
    return text


def tagged(text, language):
    if language not in AVAILABLE:
        raise Refused("unsupportedLanguage")
    body = normalize(text)
    if not body:
        raise Refused("emptyText")
    return "<" + language + ">" + body + "</" + language + ">"


def ids_of(tagged_text, indexer):
    ids = [0] * T
    n = 0
    for c in tagged_text[:T]:
        v = ord(c)
        ids[n] = indexer[v] if v < len(indexer) else -1
        n += 1
    return ids, [1.0] * n + [0.0] * (T - n)


# --- the chunker
ABBREVIATIONS = ["Dr.", "Mr.", "Mrs.", "Ms.", "Prof.", "Sr.", "Jr.", "St.", "Ave.", "Rd.", "Blvd.", "Dept.",
                 "Inc.", "Ltd.", "Co.", "Corp.", "etc.", "vs.", "i.e.", "e.g.", "Ph.D."]
BLANKS = " \t\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u3000"


def chunker():
    import regex  # python3-regex: grapheme clusters as \X, and ICU's "\s" as \p{White_Space}

    grapheme = regex.compile(r"\X")
    paragraph = regex.compile(r"\n[\p{White_Space}]*\n")
    sentence_end = regex.compile(r"([.!?])[\p{White_Space}]+")

    # ICU joins an Indic consonant, virama, consonant sequence into one character (the conjunct
    # rule Unicode 15.1 adopted); the regex module predates it, so the clusters it gives are joined
    # here where one ends in the Devanagari virama (nukta or joiner after it allowed) and the next
    # starts with a Devanagari consonant.
    virama_end = regex.compile("\u094d[\u093c\u200c\u200d]*$")

    def devanagari_consonant(c):
        return "\u0915" <= c <= "\u0939" or "\u0958" <= c <= "\u095f" or "\u0978" <= c <= "\u097f"

    def count(s):
        clusters = grapheme.findall(s)
        joined = sum(1 for a, b in zip(clusters, clusters[1:]) if virama_end.search(a) and devanagari_consonant(b[0]))
        return len(clusters) - joined

    def ends_with_abbreviation(s):
        # On whole characters: the abbreviation must start at a grapheme boundary.
        for a in ABBREVIATIONS:
            if s.endswith(a):
                at = len(s) - len(a)
                if at == 0 or any(m.start() == at for m in grapheme.finditer(s)):
                    return True
        return False

    def split_sentences(text):
        out, start = [], 0
        for m in sentence_end.finditer(text):
            candidate = text[start:m.start()].strip(BLANKS) + m.group(1)
            if ends_with_abbreviation(candidate):
                continue
            out.append(text[start:m.end()])
            start = m.end()
        if start < len(text):
            out.append(text[start:])
        return out or [text]

    def pack(pieces, max_length, joint, chunks, further):
        current = ""
        for raw in pieces:
            piece = raw.strip(WHITE)
            if not piece:
                continue
            if count(piece) > max_length and further:
                if current.strip(WHITE):
                    chunks.append(current.strip(WHITE))
                current = ""
                further(piece, max_length, chunks)
                continue
            if count(current) + count(piece) + len(joint) > max_length and current:
                chunks.append(current.strip(WHITE))
                current = ""
            current = piece if not current else current + joint + piece
        if current.strip(WHITE):
            chunks.append(current.strip(WHITE))

    def pack_words(part, max_length, chunks):
        pack([w for w in regex.split(r"[\p{White_Space}]", part) if w], max_length, " ", chunks, None)

    def pack_clauses(s, max_length, chunks):
        pack(s.split(","), max_length, ", ", chunks, pack_words)

    def chunk_text(text, max_length):
        text = text.strip(WHITE)
        if not text:
            return []
        chunks, start, paragraphs = [], 0, []
        for m in paragraph.finditer(text):
            paragraphs.append(text[start:m.start()])
            start = m.end()
        if start < len(text):
            paragraphs.append(text[start:])
        for p in paragraphs or [text]:
            p = p.strip(WHITE)
            if not p:
                continue
            if count(p) > max_length:
                pack(split_sentences(p), max_length, " ", chunks, pack_clauses)
            else:
                chunks.append(p)
        return chunks

    return chunk_text


def main():
    mode = sys.argv[1]
    if mode == "process":
        with open(sys.argv[2], encoding="utf-8") as f:
            data = json.load(f)
        out = []
        for language, text in data["cases"]:
            try:
                t = tagged(text, language)
                ids, mask = ids_of(t, data["indexer"])
                out.append({"tagged": t, "ids": ids, "mask": mask})
            except Refused as e:
                out.append({"error": str(e)})
        print(json.dumps(out, ensure_ascii=False))
    elif mode == "bench":
        with open(sys.argv[2], encoding="utf-8") as f:
            texts = json.load(f)
        passes = int(sys.argv[3])
        indexer = list(range(0x1200))
        chunk_text = chunker()
        start = time.perf_counter()
        for _ in range(passes):
            result = []
            for language, text in texts:
                for chunk in chunk_text(text, 57 if language in ("ko", "ja") else 70):
                    try:
                        result.append([chunk, ids_of(tagged(chunk, language), indexer)[0]])
                    except Refused as e:
                        result.append([chunk, str(e)])
        print((time.perf_counter() - start) / passes)
        print(json.dumps(result, ensure_ascii=False))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
