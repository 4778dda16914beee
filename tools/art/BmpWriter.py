"""Device-independent bitmap files as the resource compiler takes them: a file header, a
40-byte information header, the colour table and the rows bottom-up, each padded to four
bytes. Written by hand rather than by PIL so that the bit depth and the colours-used field
are exactly what the drawing code and its tests expect."""

import struct

PIXELS_PER_METRE = 2835  # 72 pixels per inch


def _file(width, height, bits, table, rows, colours_used):
    row_bytes = (width * bits + 31) // 32 * 4
    assert all(len(r) == row_bytes for r in rows), "row of the wrong length"
    pixels = b"".join(reversed(rows))  # bottom row first
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels),
                       PIXELS_PER_METRE, PIXELS_PER_METRE, colours_used, 0)
    colour_table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in table)
    offset = 14 + len(info) + len(colour_table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + colour_table + pixels


def _pad(row, row_bytes):
    return bytes(row) + bytes(row_bytes - len(row))


def rgb24(image):
    """A 24-bit DIB of an RGB image."""
    image = image.convert("RGB")
    width, height = image.size
    row_bytes = (width * 3 + 3) // 4 * 4
    data = image.tobytes("raw", "BGR")
    rows = [_pad(data[y * width * 3:(y + 1) * width * 3], row_bytes) for y in range(height)]
    return _file(width, height, 24, [], rows, 0)


def indexed(indices, width, height, table, bits, colours_used):
    """A palette DIB of 4 or 8 bits from a list of colour indexes, row after row from the
    top; the table is written whole and colours_used goes into the header as given."""
    assert bits in (4, 8) and len(table) <= (1 << bits)
    row_bytes = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(height):
        line = indices[y * width:(y + 1) * width]
        if bits == 8:
            packed = bytes(line)
        else:
            packed = bytes((line[i] << 4) | (line[i + 1] if i + 1 < width else 0) for i in range(0, width, 2))
        rows.append(_pad(packed, row_bytes))
    return _file(width, height, bits, table, rows, colours_used)


def mask1(bits_on, width, height):
    """A 1-bit DIB (black, white) whose bit is 1 where bits_on(x, y) holds: the picture shows
    there when it is drawn through this mask."""
    row_bytes = (width + 31) // 32 * 4
    rows = []
    for y in range(height):
        line = bytearray(row_bytes)
        for x in range(width):
            if bits_on(x, y):
                line[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(line))
    return _file(width, height, 1, [(0, 0, 0), (255, 255, 255)], rows, 0)


def icon(images):
    """An icon file of square RGBA images, each stored as a 32-bit DIB with its AND mask."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for image in images:
        image = image.convert("RGBA")
        size = image.size[0]
        data = image.tobytes()
        pixels = b"".join(
            b"".join(struct.pack("<BBBB", data[(y * size + x) * 4 + 2], data[(y * size + x) * 4 + 1],
                                 data[(y * size + x) * 4], data[(y * size + x) * 4 + 3]) for x in range(size))
            for y in reversed(range(size)))
        mask_row = (size + 31) // 32 * 4
        mask = bytearray()
        for y in reversed(range(size)):
            line = bytearray(mask_row)
            for x in range(size):
                if data[(y * size + x) * 4 + 3] == 0:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        blob = header + pixels + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)
