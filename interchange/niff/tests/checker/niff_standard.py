"""The NIFF 6a/6b standard as the checker needs it: chunk ids with their fixed-part layouts, tag ids
with their data sizes, and the codes of the fields the checker looks at.

Layouts are lists of field types; "STROFFSET" is a string-table offset, 16 bits wide in 6a files and
32 bits wide in 6b files (the only difference between the two versions). FFIN files use the 6a
widths.
"""

FIELD_SIZES_6A = {"BYTE": 1, "SIGNEDBYTE": 1, "SHORT": 2, "LONG": 4, "RATIONAL": 4, "FOURCC": 4, "STROFFSET": 2}
FIELD_SIZES_6B = dict(FIELD_SIZES_6A, STROFFSET=4)

# Chunks with a fixed part followed by tags: id -> list of (field name, type).
CHUNKS = {
    # Setup section
    "nnfo": [("version", "BYTE8"), ("program type", "BYTE"), ("standard units", "BYTE"),
             ("absolute units", "SHORT"), ("midi clocks per quarter", "SHORT")],
    "part": [("part id", "SHORT"), ("name", "STROFFSET"), ("abbreviation", "STROFFSET"),
             ("number of staves", "BYTE"), ("midi channel", "SIGNEDBYTE"), ("midi cable", "SIGNEDBYTE"),
             ("transpose", "SIGNEDBYTE")],
    "fntd": [("font name", "STROFFSET"), ("size", "SHORT"), ("space height", "SHORT"), ("where", "SHORT"),
             ("style", "BYTE")],
    # Headers
    "pghd": [],
    "syhd": [],
    "sthd": [],
    "stfg": [("grouping type", "BYTE"), ("first staff", "SHORT"), ("last staff", "SHORT")],
    # Time-slices and symbols
    "tmsl": [("type", "BYTE"), ("start time", "RATIONAL")],
    "acdl": [("shape", "BYTE")],
    "altg": [("bracket shape", "BYTE"), ("text", "STROFFSET")],
    "arpg": [("shape", "BYTE")],
    "artc": [("shape", "SHORT")],
    "augd": [],
    "barl": [("type", "BYTE"), ("extends to", "BYTE"), ("number of staves", "SHORT")],
    "beam": [("parts to left", "BYTE"), ("parts to right", "BYTE")],
    "chrd": [("text", "STROFFSET")],
    "clef": [("shape", "BYTE"), ("staff step", "SIGNEDBYTE"), ("octave number", "SIGNEDBYTE")],
    "dynm": [("code", "BYTE")],
    "fing": [("shape", "BYTE")],
    "glis": [],
    "gtgr": [("frets", "BYTE"), ("strings", "BYTE"), ("chord name", "STROFFSET")],
    "hrpn": [("type", "BYTE")],
    "keys": [("standard code", "SIGNEDBYTE")],
    "lyrc": [("text", "STROFFSET"), ("verse", "BYTE")],
    "note": [("shape", "BYTE"), ("staff step", "SIGNEDBYTE"), ("duration", "RATIONAL")],
    "octv": [("octaves", "BYTE"), ("above or below", "BYTE"), ("type", "BYTE"), ("text", "STROFFSET")],
    "ornm": [("shape", "SHORT")],
    "pren": [("shape", "BYTE")],
    "pdlp": [("type", "BYTE")],
    "rept": [("graphical code", "SHORT"), ("logical code", "BYTE")],
    "rest": [("shape", "BYTE"), ("staff step", "SIGNEDBYTE"), ("duration", "RATIONAL")],
    "slur": [],
    "stem": [],
    "text": [("value", "STROFFSET")],
    "tie ": [],
    "time": [("top number", "SIGNEDBYTE"), ("bottom number", "BYTE")],
    "tmlo": [("strokes", "BYTE"), ("reserved", "BYTE")],
    "tmpo": [("text", "STROFFSET"), ("beat value", "RATIONAL"), ("beats per minute", "SHORT")],
    "tupl": [],
}

# Chunks of the setup section without tags, whose length is their content.
PLAIN_CHUNKS = {"clt ", "stbl", "ICOP", "IENG", "ISFT", "IART", "INAM", "ICMT", "ICRD"}

# Tags: id -> (name, data size); the ones a score export can carry.
TAGS = {
    0x01: ("absolute placement", 4),
    0x02: ("alternate ending", 1),
    0x03: ("anchor override", 4),
    0x05: ("bezier incoming", 4),
    0x06: ("bezier outgoing", 4),
    0x0D: ("font id", 2),
    0x0E: ("grace note", 4),
    0x11: ("height", 2),
    0x12: ("id", 2),
    0x13: ("invisible", 0),
    0x16: ("logical placement", 3),
    0x17: ("lyric verse offset", 3),
    0x19: ("multi-node end of system", 0),
    0x1A: ("multi-node start of system", 0),
    0x1B: ("number of flags", 1),
    0x1C: ("number of nodes", 2),
    0x1D: ("number of staff lines", 1),
    0x20: ("part id", 2),
    0x21: ("reference point override", 4),
    0x23: ("rest numeral", 2),
    0x25: ("grace stem (slashed)", 0),
    0x26: ("small size", 0),
    0x29: ("staff name", 0),
    0x2C: ("tie direction", 1),
    0x2D: ("tuplet description", 10),
    0x2F: ("voice id", 2),
    0x30: ("width", 2),
}

# Tags of the program's own that only FFIN files may carry: part count and part start.
FFIN_TAGS = {0xA0: ("part count", 2), 0xA1: ("part start", 4)}

# Time-slice types.
TIMESLICE_MEASURE_START = 1
TIMESLICE_EVENT = 2

# The lists of the data section and the header chunk that comes first in each.
LIST_HEADERS = {"page": "pghd", "syst": "syhd", "staf": "sthd"}
