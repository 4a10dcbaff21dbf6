#!/usr/bin/env python3
"""Writes a HEIC whose primary image is a grid of separately coded tiles, the
way phone cameras store their photos (heif-enc of libheif 1.15 codes one
picture only):

    bench/make_grid_heic.py SOURCE OUT.heic [TILE] [QUALITY] [--states WxH]

SOURCE is cut into TILE x TILE pieces (512 by default; the last row and column
are padded, and the grid's output size crops the padding away), each piece is
coded by heif-enc as a 4:2:0 HEVC picture, and the coded pictures become the
hidden tile items of one 'grid' item.

--states WxH writes a grid output size of W x H in place of SOURCE's own while
the grid's `ispe` keeps SOURCE's size: a hostile file whose decoder would make a
far larger picture than its properties say.
"""
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile


def boxes(data, start=0, end=None):
    """(type, payload start, box end) of each box in data[start:end]."""
    end = len(data) if end is None else end
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            header = 16
        elif size == 0:
            size = end - pos
        yield kind.decode("latin-1"), pos + header, pos + size
        pos += size


def child(data, start, end, kind):
    for k, s, e in boxes(data, start, end):
        if k == kind:
            return s, e
    raise ValueError("no %s box" % kind)


def read_uint(data, pos, size):
    return int.from_bytes(data[pos:pos + size], "big") if size else 0


def coded_tile(path):
    """The hvcC box (whole) and the coded data of the primary item of a heif-enc file."""
    data = open(path, "rb").read()
    ms, me = child(data, 0, len(data), "meta")
    ms += 4  # full box header
    ps, pe = child(data, ms, me, "pitm")
    primary = struct.unpack(">H", data[ps + 4:ps + 6])[0]
    ipco_s, ipco_e = child(data, *child(data, ms, me, "iprp"), "ipco")
    hvcc = None
    for k, s, e in boxes(data, ipco_s, ipco_e):
        if k == "hvcC":
            hvcc = data[s - 8:e]
    ls, le = child(data, ms, me, "iloc")
    version = data[ls]
    sizes = data[ls + 4], data[ls + 5]
    offset_size, length_size = sizes[0] >> 4, sizes[0] & 15
    base_size, index_size = sizes[1] >> 4, (sizes[1] & 15) if version in (1, 2) else 0
    pos = ls + 6
    count = struct.unpack(">H" if version < 2 else ">I", data[pos:pos + (2 if version < 2 else 4)])[0]
    pos += 2 if version < 2 else 4
    for _ in range(count):
        item = read_uint(data, pos, 2 if version < 2 else 4)
        pos += 2 if version < 2 else 4
        if version in (1, 2):
            pos += 2  # construction method
        pos += 2  # data reference index
        base = read_uint(data, pos, base_size)
        pos += base_size
        extents = struct.unpack(">H", data[pos:pos + 2])[0]
        pos += 2
        payload = b""
        for _ in range(extents):
            pos += index_size
            off = read_uint(data, pos, offset_size)
            pos += offset_size
            length = read_uint(data, pos, length_size)
            pos += length_size
            payload += data[base + off:base + off + length]
        if item == primary:
            return hvcc, payload
    raise ValueError("primary item not located")


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind.encode()) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def write_grid(out, width, height, tile, tiles, columns, rows, stated=None):
    grid_id = 1
    tile_ids = list(range(2, 2 + len(tiles)))
    # Properties: distinct hvcC boxes, then the tile ispe, then the grid ispe.
    hvccs = []
    for hvcc, _ in tiles:
        if hvcc not in hvccs:
            hvccs.append(hvcc)
    tile_ispe = len(hvccs) + 1
    grid_ispe = len(hvccs) + 2
    ipco = box("ipco", b"".join(hvccs)
               + full_box("ispe", 0, 0, struct.pack(">II", tile, tile))
               + full_box("ispe", 0, 0, struct.pack(">II", width, height)))
    entries = [struct.pack(">HBB", grid_id, 1, grid_ispe)]
    for tid, (hvcc, _) in zip(tile_ids, tiles):
        entries.append(struct.pack(">HBBB", tid, 2, 0x80 | (hvccs.index(hvcc) + 1), tile_ispe))
    ipma = full_box("ipma", 0, 0, struct.pack(">I", len(entries)) + b"".join(entries))
    infe = [full_box("infe", 2, 0, struct.pack(">HH4s", grid_id, 0, b"grid") + b"\0")]
    infe += [full_box("infe", 2, 1, struct.pack(">HH4s", tid, 0, b"hvc1") + b"\0") for tid in tile_ids]
    iinf = full_box("iinf", 0, 0, struct.pack(">H", len(infe)) + b"".join(infe))
    dimg = box("dimg", struct.pack(">HH", grid_id, len(tile_ids)) + b"".join(struct.pack(">H", t) for t in tile_ids))
    iref = full_box("iref", 0, 0, dimg)
    out_w, out_h = stated or (width, height)
    wide = out_w > 0xFFFF or out_h > 0xFFFF
    descriptor = struct.pack(">BBBB", 0, 1 if wide else 0, rows - 1, columns - 1) + struct.pack(
        ">II" if wide else ">HH", out_w, out_h)
    idat = box("idat", descriptor)
    hdlr = full_box("hdlr", 0, 0, struct.pack(">I4s12s", 0, b"pict", b"") + b"\0")
    pitm = full_box("pitm", 0, 0, struct.pack(">H", grid_id))
    ftyp = box("ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heic")

    def iloc(first_tile_offset):
        items = [struct.pack(">HHHHII", grid_id, 1, 0, 1, 0, len(descriptor))]
        offset = first_tile_offset
        for tid, (_, payload) in zip(tile_ids, tiles):
            items.append(struct.pack(">HHHHII", tid, 0, 0, 1, offset, len(payload)))
            offset += len(payload)
        return full_box("iloc", 1, 0, bytes([0x44, 0x00]) + struct.pack(">H", len(items)) + b"".join(items))

    def meta(first_tile_offset):
        return full_box("meta", 0, 0, hdlr + pitm + iloc(first_tile_offset) + iinf + iref
                        + box("iprp", ipco + ipma) + idat)

    head = len(ftyp) + len(meta(0)) + 8  # the iloc's size does not depend on the offsets
    mdat = box("mdat", b"".join(payload for _, payload in tiles))
    with open(out, "wb") as f:
        f.write(ftyp + meta(head) + mdat)


def main():
    args = sys.argv[1:]
    stated = None
    if "--states" in args:
        at = args.index("--states")
        stated = tuple(map(int, args[at + 1].split("x")))
        del args[at:at + 2]
    if len(args) < 2:
        sys.exit(__doc__)
    source, out = args[0], args[1]
    tile = int(args[2]) if len(args) > 2 else 512
    quality = args[3] if len(args) > 3 else "60"
    size = subprocess.run(["identify", "-format", "%w %h", source], check=True, capture_output=True, text=True)
    width, height = map(int, size.stdout.split())
    columns, rows = -(-width // tile), -(-height // tile)
    with tempfile.TemporaryDirectory() as tmp:
        padded = os.path.join(tmp, "padded.png")
        subprocess.run(["convert", source, "-background", "black", "-gravity", "northwest",
                        "-extent", "%dx%d" % (columns * tile, rows * tile), padded], check=True)
        # PNG24 throughout: a flat tile would otherwise be written as a grey PNG and
        # coded monochrome, and one grid cannot mix tiles of different kinds.
        subprocess.run(["convert", padded, "-crop", "%dx%d" % (tile, tile), "+repage",
                        "PNG24:" + os.path.join(tmp, "tile-%04d.png")], check=True)
        def code(i):
            png = os.path.join(tmp, "tile-%04d.png" % i)
            heic = os.path.join(tmp, "tile-%04d.heic" % i)
            subprocess.run(["heif-enc", "-q", quality, "-p", "chroma=420", png, "-o", heic],
                           check=True, capture_output=True)
            return coded_tile(heic)

        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            tiles = list(pool.map(code, range(columns * rows)))
    write_grid(out, width, height, tile, tiles, columns, rows, stated)


if __name__ == "__main__":
    main()
