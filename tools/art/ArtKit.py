"""What every picture of the suite is drawn with: the palette, the two faces of DejaVu Sans,
smooth shapes drawn large and scaled down, text placed by its box, the suite's emblem, and
the conversions the resources need (colours that survive being ANDed onto the dialog's
ground, masks from coverage)."""

import os

from PIL import Image, ImageDraw, ImageFont

FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"
SMOOTH = 4  # shapes are drawn this many times larger, then scaled down

# The format plug-in's dialogs: warm paper, slate ink, teal accent.
PAPER = (249, 246, 241)
INK = (32, 48, 80)
INK_SOFT = (96, 104, 122)
TEAL = (0, 122, 130)
TEAL_LIGHT = (110, 182, 186)
AMBER = (214, 128, 36)

# The export plug-in's skin: a dark slate ground with three sector colours.
NIGHT = (24, 27, 34)
NIGHT_DEEP = (3, 3, 3)  # what the dialog paints behind its static texts
MIST = (196, 204, 216)
EXPORT_GREEN = (38, 140, 104)
CANCEL_RED = (176, 70, 62)
HELP_BLUE = (56, 108, 170)


def font(size, bold=False):
    path = os.path.join(FONT_FOLDER, "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf")
    if not os.path.exists(path):
        raise SystemExit(f"{path} is missing: install the package fonts-dejavu-core")
    return ImageFont.truetype(path, size)


def mix(a, b, t):
    """The colour t of the way from a to b."""
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def text_box(text, face):
    """Width and height of the text's ink, and the offset of that ink from the origin."""
    left, top, right, bottom = face.getbbox(text)
    return right - left, bottom - top, left, top


def put_text(image, text, face, fill, x, y, anchor="lt"):
    """Draws text with its ink box placed by anchor (l/m/r across, t/m/b down) at (x, y);
    the ink box drawn, as (left, top, right, bottom)."""
    w, h, ox, oy = text_box(text, face)
    left = x - {"l": 0, "m": w / 2, "r": w}[anchor[0]]
    top = y - {"t": 0, "m": h / 2, "b": h}[anchor[1]]
    left, top = round(left), round(top)
    ImageDraw.Draw(image).text((left - ox, top - oy), text, font=face, fill=fill)
    return (left, top, left + w, top + h)


def coverage(size, draw):
    """An 8-bit coverage image of size drawn smooth: draw(d, s) paints white on a canvas
    SMOOTH times larger, with s the scale to apply to coordinates."""
    big = Image.new("L", (size[0] * SMOOTH, size[1] * SMOOTH), 0)
    draw(ImageDraw.Draw(big), SMOOTH)
    return big.resize(size, Image.BOX)


def paint(image, colour, cover, at=(0, 0)):
    """Lays colour over image where cover (8-bit) says, at the given offset."""
    layer = Image.new("RGB", cover.size, colour)
    image.paste(layer, at, cover)


def rounded_rect(d, s, box, radius, fill=255):
    l, t, r, b = box
    d.rounded_rectangle((l * s, t * s, r * s - 1, b * s - 1), radius=radius * s, fill=fill)


def vertical_gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGB", size)
    d = ImageDraw.Draw(image)
    for y in range(h):
        d.line((0, y, w, y), fill=mix(top, bottom, y / max(1, h - 1)))
    return image


def emblem(side, colours=(INK, mix(INK, TEAL, 0.55), TEAL), gap_colour=None):
    """The suite's mark: a wavelet decomposition seen from above. A square of four quarters,
    the top-left quarter divided again, and its top-left again, the finest square in the
    accent colour; returned as RGBA of side x side, with gaps left clear (or in gap_colour)."""
    deep, middle, accent = colours
    image = Image.new("RGBA", (side, side), gap_colour + (255,) if gap_colour else (0, 0, 0, 0))
    gap = max(1.0, side / 28)
    radius = side / 9

    # Each level: the three outer quarters in a shade, then recurse into the top-left one.
    layers = []
    x0, y0, size = 0.0, 0.0, float(side)
    shades = [deep, middle, mix(middle, accent, 0.5)]
    for level in range(3):
        half = size / 2
        for (qx, qy) in ((1, 0), (0, 1), (1, 1)):
            layers.append(((x0 + qx * half, y0 + qy * half, half), shades[level]))
        size = half
    layers.append(((x0, y0, size), accent))
    for (x, y, q), colour in layers:
        r = min(radius, q / 3)
        cover = coverage((side, side), lambda d, s, x=x, y=y, q=q, r=r: d.rounded_rectangle(
            ((x + gap / 2) * s, (y + gap / 2) * s, (x + q - gap / 2) * s - 1, (y + q - gap / 2) * s - 1),
            radius=r * s, fill=255))
        layer = Image.new("RGBA", (side, side), colour + (255,))
        layer.putalpha(cover)
        image = Image.alpha_composite(image, layer)
    return image


def over(ground, rgba, at):
    """An RGBA picture laid over an RGB ground at a place."""
    ground.paste(rgba.convert("RGB"), at, rgba.split()[3])


# Channel values that an AND with the dialog's ground (every channel 240 to 255) leaves as
# they are: 0, 16, ..., 240, and 255 (which lets the ground through).
_ANDED_LEVELS = list(range(0, 241, 16)) + [255]


def anded_palette_indices(image):
    """An RGB picture drawn on white, turned into an 8-bit palette picture whose colours an
    AND with the ground keeps exactly; white stays white (the ground shows). Returns the
    index list and the table of 256 colours (white first)."""
    def level(v):
        return min(_ANDED_LEVELS, key=lambda q: abs(q - v))
    data = image.convert("RGB").tobytes()
    table = [(255, 255, 255)]
    where = {(255, 255, 255): 0}
    indices = []
    for i in range(0, len(data), 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        colour = (255, 255, 255) if min(r, g, b) >= 248 else (level(r), level(g), level(b))
        if colour not in where:
            where[colour] = len(table)
            table.append(colour)
            if len(table) > 256:
                raise SystemExit("an ANDed picture needs more than 256 colours")
        indices.append(where[colour])
    table += [(255, 255, 255)] * (256 - len(table))
    return indices, table


def mask_of(cover, threshold=64):
    """A mask test from an 8-bit coverage image: where the picture is drawn."""
    data = cover.tobytes()
    width = cover.size[0]
    return lambda x, y: data[y * width + x] >= threshold
