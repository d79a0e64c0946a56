"""Writing the Mandarin front end's pinyin tables: bare little-endian records, strings UTF-8.

pinyin_single.bin:  code point (u32), reading count (u8), readings (u8 length + bytes each)
pinyin_phrases.bin: key length (u16), key, reading count (u8), readings as above
"""

import struct
import unicodedata

_MARKS = {1: "\u0304", 2: "\u0301", 3: "\u030c", 4: "\u0300"}


def readings_record(readings):
    if len(readings) > 255:
        raise ValueError(f"{len(readings)} readings do not fit a count byte")
    out = bytearray([len(readings)])
    for reading in readings:
        data = reading.encode("utf-8")
        if len(data) > 255:
            raise ValueError(f"reading {reading!r} is longer than 255 bytes")
        out.append(len(data))
        out += data
    return bytes(out)


def single_record(code_point, readings):
    return struct.pack("<I", code_point) + readings_record(readings)


def phrase_record(key, readings):
    data = key.encode("utf-8")
    if len(data) > 0xFFFF:
        raise ValueError(f"key {key!r} is longer than 65,535 bytes")
    return struct.pack("<H", len(data)) + data + readings_record(readings)


def tone_marked(syllable):
    """'zhong1' -> 'zhōng', 'lve4' -> 'lüè', 'ma5' -> 'ma': the mark goes on a or e, on the o of
    ou, else on the last vowel; a syllable without a vowel carries it on its n or m."""
    tone = int(syllable[-1]) if syllable[-1].isdigit() else 5
    letters = syllable.rstrip("012345").replace("v", "ü").replace("u:", "ü")
    if tone not in _MARKS:
        return letters
    lowered = letters.lower()
    if "a" in lowered:
        at = lowered.index("a")
    elif "e" in lowered:
        at = lowered.index("e")
    elif "ou" in lowered:
        at = lowered.index("o")
    else:
        vowels = [i for i, c in enumerate(lowered) if c in "iouü"]
        nasals = [i for i, c in enumerate(lowered) if c in "nm"]
        if vowels:
            at = vowels[-1]
        elif nasals:
            at = nasals[0]
        else:
            return letters
    return unicodedata.normalize("NFC", letters[: at + 1] + _MARKS[tone] + letters[at + 1 :])
