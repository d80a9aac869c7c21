#!/usr/bin/python3
"""Checks NIFF (6a, 6b) and FFIN files against the structure the standard lays down.

usage: niff_check.py FILE...    prints one line per fault and "N passed, N failed" at the end;
                                exits 1 when any file has a fault.
       niff_check.py --list FILE  prints the file's chunks, fields and tags, one a line, indented by
                                  list depth, and then its faults.

Besides the structure, the chunks of a multi-node symbol share an identifier (tag 0x12) and carry
their node count (tag 0x1C); each such identifier must occur exactly as often as its count says.
"""
import struct
import sys

from niff_standard import (CHUNKS, FFIN_TAGS, FIELD_SIZES_6A, FIELD_SIZES_6B, LIST_HEADERS, PLAIN_CHUNKS,
                           TAGS, TIMESLICE_MEASURE_START)


class Node:
    def __init__(self, cid, offset, payload, list_type=None):
        self.id = cid
        self.offset = offset
        self.payload = payload
        self.list_type = list_type
        self.children = []


def read_chunk(data, at, end, faults):
    """Reads the chunk at `at` ending at or before `end`; returns (node, offset after it and its pad)."""
    if at + 8 > end:
        faults.append("chunk header past its parent at %d" % at)
        return None, end
    cid = data[at:at + 4].decode("latin-1")
    (length,) = struct.unpack(">I", data[at + 4:at + 8])
    start = at + 8
    if start + length > end:
        faults.append("%r at %d runs past its parent" % (cid, at))
        return None, end
    after = start + length
    if length & 1:
        if after >= end:
            faults.append("%r at %d lacks its pad byte" % (cid, at))
            return None, end
        if data[after] != 0:
            faults.append("%r at %d has a non-zero pad" % (cid, at))
        after += 1
    if cid in ("RIFX", "LIST"):
        if length < 4:
            faults.append("list at %d is shorter than its type" % at)
            return None, after
        if length & 1:
            faults.append("list at %d has an odd length" % at)
        node = Node(cid, at, b"", data[start:start + 4].decode("latin-1"))
        child = start + 4
        while child < start + length:
            sub, child = read_chunk(data, child, start + length, faults)
            if sub is None:
                break
            node.children.append(sub)
        return node, after
    return Node(cid, at, data[start:start + length]), after


def field_offsets(layout, sizes):
    """(name, type, offset) of each field and the fixed length."""
    out, at = [], 0
    for name, ftype in layout:
        size = 8 if ftype == "BYTE8" else sizes[ftype]
        out.append((name, ftype, at))
        at += size
    return out, at


def read_field(payload, ftype, at, sizes):
    size = sizes.get(ftype, 1)
    raw = payload[at:at + size]
    if ftype == "STROFFSET" or ftype == "SHORT" or ftype == "LONG":
        return int.from_bytes(raw, "big", signed=True)
    if ftype == "SIGNEDBYTE":
        return int.from_bytes(raw, "big", signed=True)
    if ftype == "RATIONAL":
        return struct.unpack(">hh", raw)
    return int.from_bytes(raw, "big")


def read_tags(node, fixed, faults, allowed):
    tags, at, payload = [], fixed, node.payload
    while at < len(payload):
        if at + 2 > len(payload):
            faults.append("%r at %d: truncated tag header" % (node.id, node.offset))
            break
        tid, size = payload[at], payload[at + 1]
        stored = 2 + size + (size & 1)
        if at + stored > len(payload):
            faults.append("%r at %d: tag 0x%02x runs past its chunk" % (node.id, node.offset, tid))
            break
        if size & 1 and payload[at + 2 + size] != 0:
            faults.append("%r at %d: tag 0x%02x has a non-zero pad" % (node.id, node.offset, tid))
        known = allowed.get(tid)
        if known is None:
            faults.append("%r at %d: unknown tag 0x%02x" % (node.id, node.offset, tid))
        elif known[1] != size:
            faults.append("%r at %d: tag %s has %d bytes, not %d" % (node.id, node.offset, known[0], size, known[1]))
        tags.append((tid, payload[at + 2:at + 2 + size]))
        at += stored
    return tags


def check_file(path, listing=None):
    """The file's faults; with a list for `listing`, its chunk listing is appended there."""
    faults = []
    with open(path, "rb") as f:
        data = f.read()
    root, after = read_chunk(data, 0, len(data), faults)
    if root is None:
        return faults or ["no root chunk"]
    if after != len(data):
        faults.append("bytes after the root chunk")
    if root.id != "RIFX" or root.list_type not in ("NIFF", "FFIN"):
        return faults + ["not a RIFX form of type NIFF or FFIN"]
    ffin = root.list_type == "FFIN"
    lists = [c for c in root.children if c.list_type]
    if len(root.children) < 2 or root.children[0].list_type != "setp" or root.children[1].list_type != "data":
        return faults + ["the form does not hold 'setp' and then 'data'"]
    setp, data_list = root.children[0], root.children[1]

    # Setup section: chunk-length table first, then the information chunk, parts and strings.
    ids = [c.list_type or c.id for c in setp.children]
    if not ids or ids[0] != "clt ":
        faults.append("'setp' does not start with the chunk-length table")
    for needed in ("nnfo", "prts", "stbl"):
        if needed not in ids:
            faults.append("'setp' lacks %r" % needed)
    if faults:
        return faults
    nnfo = next(c for c in setp.children if c.id == "nnfo")
    version = nnfo.payload[:8].rstrip(b"\0").decode("latin-1")
    if ffin:
        if version != "1.0":
            faults.append("FFIN version %r" % version)
        sizes = FIELD_SIZES_6A
    elif version in ("6a", "6b"):
        sizes = FIELD_SIZES_6B if version == "6b" else FIELD_SIZES_6A
    else:
        return faults + ["unknown NIFF version %r" % version]
    allowed = dict(TAGS)
    if ffin:
        allowed.update(FFIN_TAGS)

    clt = next(c for c in setp.children if c.id == "clt ")
    if len(clt.payload) % 8:
        faults.append("chunk-length table of %d bytes" % len(clt.payload))
    lengths = {}
    for at in range(0, len(clt.payload) - 7, 8):
        cid = clt.payload[at:at + 4].decode("latin-1")
        (length,) = struct.unpack(">i", clt.payload[at + 4:at + 8])
        lengths[cid] = length
    stbl = next(c for c in setp.children if c.id == "stbl").payload

    def check_string(node, name, offset):
        if offset == -1:
            return
        if offset < 0 or offset >= len(stbl):
            faults.append("%r at %d: %s offset %d outside the string table" % (node.id, node.offset, name, offset))
        elif stbl.find(b"\0", offset) < 0:
            faults.append("%r at %d: %s at %d is not terminated" % (node.id, node.offset, name, offset))

    measure_starts = {}  # (part, staff id) -> last measure-start time
    state = {"part": 0}
    id_uses = {}   # identifier -> number of chunks carrying it
    id_nodes = {}  # identifier -> the node counts given with it

    def visit(node, parent_list):
        if node.list_type:
            header = LIST_HEADERS.get(node.list_type)
            if header and (not node.children or node.children[0].id != header):
                faults.append("%r list at %d does not start with %r" % (node.list_type, node.offset, header))
            staff_id = None
            for child in node.children:
                if node.list_type == "staf" and child.id == "sthd":
                    tags = read_tags(child, 0, [], allowed)
                    staff_id = next((int.from_bytes(d, "big") for t, d in tags if t == 0x12), None)
                visit(child, node)
                if node.list_type == "staf" and child.id == "tmsl":
                    check_time_slice(child, staff_id)
            return
        if node.id in PLAIN_CHUNKS and parent_list.list_type in ("setp", "INFO"):
            if parent_list.list_type == "INFO" and (not node.payload or node.payload[-1] != 0):
                faults.append("INFO entry %r is not a terminated text" % node.id)
            return
        layout = CHUNKS.get(node.id)
        if layout is None:
            faults.append("unknown chunk %r at %d" % (node.id, node.offset))
            return
        fields, fixed = field_offsets(layout, sizes)
        if node.id not in lengths:
            faults.append("%r is missing from the file's chunk-length table" % node.id)
        elif lengths[node.id] != fixed:
            faults.append("chunk-length table gives %r %d bytes, the standard %d" % (node.id, lengths[node.id], fixed))
        if len(node.payload) < fixed:
            faults.append("%r at %d is shorter than its fixed part" % (node.id, node.offset))
            return
        for name, ftype, at in fields:
            if ftype == "STROFFSET":
                check_string(node, name, read_field(node.payload, ftype, at, sizes))
        tags = read_tags(node, fixed, faults, allowed)
        for tid, value in tags:
            if tid == 0xA1:
                state["part"] = int.from_bytes(value[:2], "big")
                check_string(node, "part name", int.from_bytes(value[2:4], "big", signed=True))
            if tid == 0x17 and len(value) == 3:
                pass  # verse offsets count in the lyric lines, not in the string table
        node.tags = tags
        if node.id != "sthd":
            ident = next((int.from_bytes(d, "big", signed=True) for t, d in tags if t == 0x12 and len(d) == 2), None)
            nodes = next((int.from_bytes(d, "big") for t, d in tags if t == 0x1C and len(d) == 2), None)
            if ident is not None and ident >= 0:
                id_uses[ident] = id_uses.get(ident, 0) + 1
                if nodes is not None:
                    id_nodes.setdefault(ident, set()).add(nodes)

    def check_time_slice(node, staff_id):
        if len(node.payload) < 5:
            return
        kind = node.payload[0]
        num, den = struct.unpack(">hh", node.payload[1:5])
        if den <= 0:
            faults.append("time-slice at %d with denominator %d" % (node.offset, den))
            return
        if kind != TIMESLICE_MEASURE_START:
            return
        ending = next((d[0] for t, d in getattr(node, "tags", []) if t == 0x02 and d), 0)
        key = (state["part"], staff_id)
        time = (num, den)
        last = measure_starts.get(key)
        if last is not None and num * last[1] < last[0] * den and ending < 2:
            faults.append("measure start %d/%d at %d comes before %d/%d" % (num, den, node.offset, last[0], last[1]))
        measure_starts[key] = time

    for child in setp.children:
        visit(child, setp)
    for child in data_list.children:
        if child.list_type != "page":
            faults.append("'data' holds %r" % (child.list_type or child.id))
        visit(child, data_list)
    for ident in sorted(id_nodes):
        counts = id_nodes[ident]
        if len(counts) > 1:
            faults.append("identifier %d is given the node counts %s" % (ident, sorted(counts)))
        elif id_uses[ident] != next(iter(counts)):
            faults.append("identifier %d occurs %d times, its node count is %d" % (ident, id_uses[ident], next(iter(counts))))
    if listing is not None:
        listing.extend(list_tree(root, sizes, allowed, stbl))
    return faults


def describe_value(ftype, value, stbl):
    if ftype == "RATIONAL":
        return "%d/%d" % value
    if ftype == "STROFFSET":
        if value < 0 or value >= len(stbl):
            return "%d" % value
        end = stbl.find(b"\0", value)
        return "%d %r" % (value, stbl[value:end if end >= 0 else len(stbl)].decode("latin-1"))
    return str(value)


def describe_tag(tid, data, allowed):
    name = allowed.get(tid, ("0x%02x" % tid, 0))[0]
    if tid == 0x03 and len(data) == 4:
        return "%s %r" % (name, data.decode("latin-1"))
    if len(data) in (1, 2):
        return "%s %d" % (name, int.from_bytes(data, "big", signed=len(data) == 2))
    if len(data) % 2 == 0 and data:
        return "%s %s" % (name, ",".join(str(int.from_bytes(data[i:i + 2], "big", signed=True))
                                         for i in range(0, len(data), 2)))
    return name + ("" if not data else " " + data.hex())


def list_tree(root, sizes, allowed, stbl):
    """One line per list and chunk: depth by indentation, fields by name, then the tags."""
    lines = []

    def walk(node, depth):
        pad = "  " * depth
        if node.list_type:
            lines.append("%s%s %r" % (pad, node.id, node.list_type))
            for child in node.children:
                walk(child, depth + 1)
            return
        layout = CHUNKS.get(node.id)
        if layout is None:
            lines.append("%s%r %d bytes" % (pad, node.id, len(node.payload)))
            return
        fields, fixed = field_offsets(layout, sizes)
        parts = []
        for name, ftype, at in fields:
            if at + (8 if ftype == "BYTE8" else sizes.get(ftype, 1)) > len(node.payload):
                break
            value = node.payload[at:at + 8].rstrip(b"\0").decode("latin-1") if ftype == "BYTE8" else \
                describe_value(ftype, read_field(node.payload, ftype, at, sizes), stbl)
            parts.append("%s=%s" % (name, value))
        tags = [describe_tag(t, d, allowed) for t, d in read_tags(node, fixed, [], allowed)] if len(node.payload) >= fixed else []
        lines.append("%s%r %s%s" % (pad, node.id, " ".join(parts), (" | " + "; ".join(tags)) if tags else ""))

    walk(root, 0)
    return lines


def main(paths):
    if paths and paths[0] == "--list":
        if len(paths) != 2:
            print("usage: niff_check.py --list FILE")
            return 2
        listing = []
        try:
            faults = check_file(paths[1], listing)
        except (OSError, ValueError, struct.error) as error:
            faults = [str(error)]
        for line in listing:
            print(line)
        for fault in faults:
            print("%s: %s" % (paths[1], fault))
        return 1 if faults else 0
    passed = failed = 0
    for path in paths:
        try:
            faults = check_file(path)
        except (OSError, ValueError, struct.error) as error:
            faults = [str(error)]
        if faults:
            failed += 1
            for fault in faults:
                print("%s: %s" % (path, fault))
        else:
            passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
