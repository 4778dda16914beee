"""The pictures of ov2lib1, the format plug-in's resource library: the dialogs' ground, the
logo button, the header and the small pictures of the open and save dialogs, the chain of
the linked fields, and the About box. Each is drawn for the place its dialog draws it at,
clear of the controls there (the places are noted beside each picture)."""

from PIL import Image, ImageDraw

import BmpWriter
from ArtKit import (AMBER, INK, INK_SOFT, MIST, PAPER, TEAL, TEAL_LIGHT, anded_palette_indices, coverage, emblem,
                    font, mask_of, mix, over, paint, put_text, rounded_rect, vertical_gradient)

TILE = 128


def background_tile():
    """14001: 128 x 128, 4 bits. Warm paper with a grain too fine to disturb text; every
    channel stays within 240 to 255, so the pictures ANDed onto it keep their colours."""
    table = []
    for k in range(16):
        t = (k - 7.5) / 7.5
        table.append(tuple(min(255, max(240, c + round(2 * t))) for c in PAPER))

    def noise(x, y, cell):
        # Value noise on a grid that wraps at the tile's edge, so the tiles join unseen.
        def corner(i, j):
            i %= TILE // cell
            j %= TILE // cell
            h = (i * 374761393 + j * 668265263) & 0xFFFFFFFF
            h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
            return (h & 0xFFFF) / 0xFFFF
        fx, fy = x / cell, y / cell
        i, j = int(fx), int(fy)
        u, v = fx - i, fy - j
        top = corner(i, j) * (1 - u) + corner(i + 1, j) * u
        bottom = corner(i, j + 1) * (1 - u) + corner(i + 1, j + 1) * u
        return top * (1 - v) + bottom * v

    indices = []
    for y in range(TILE):
        for x in range(TILE):
            h = ((x * 73856093) ^ (y * 19349663)) & 0xFFFF
            value = 0.55 * noise(x, y, 16) + 0.25 * noise(x, y, 4) + 0.2 * (h / 0xFFFF)
            indices.append(min(15, int(value * 16)))
    return BmpWriter.indexed(indices, TILE, TILE, table, 4, 16)


def logo_button(lit):
    """17000 (normal) and 17001 (under the pointer): 124 x 34, the button that opens the
    About box, with the product's name."""
    w, h = 124, 34
    image = Image.new("RGB", (w, h), PAPER)
    top, bottom = (mix(TEAL, (255, 255, 255), 0.12), mix(TEAL, INK, 0.35)) if lit else (mix(INK, TEAL, 0.25), INK)
    face = vertical_gradient((w, h), top, bottom)
    shape = coverage((w, h), lambda d, s: rounded_rect(d, s, (0, 0, w, h), 7))
    image.paste(face, (0, 0), shape)
    rim = coverage((w, h), lambda d, s: d.rounded_rectangle((0, 0, w * s - 1, h * s - 1), radius=7 * s,
                                                             outline=255, width=s))
    paint(image, AMBER if lit else mix(INK, (0, 0, 0), 0.3), rim)
    mark = emblem(24, (mix(MIST, INK, 0.1), TEAL_LIGHT, (255, 255, 255) if lit else AMBER))
    over(image, mark, (7, 5))
    put_text(image, "Orvanta 2", font(14, bold=True), (255, 255, 255), 38, 6)
    put_text(image, "About\u2026", font(10), (255, 236, 200) if lit else mix(MIST, INK, 0.15), 39, 23)
    return BmpWriter.rgb24(image)


def chain():
    """17400: 22 x 31, two links of a chain, drawn while two fields are linked."""
    w, h = 22, 31
    image = Image.new("RGB", (w, h), PAPER)
    for box in ((6, 1, 16, 17), (6, 14, 16, 30)):
        cover = coverage((w, h), lambda d, s, b=box: d.rounded_rectangle(
            (b[0] * s, b[1] * s, b[2] * s - 1, b[3] * s - 1), radius=5 * s, outline=255, width=2 * s))
        paint(image, INK_SOFT, cover)
    return BmpWriter.rgb24(image)


def _anded(image):
    indices, table = anded_palette_indices(image)
    return BmpWriter.indexed(indices, image.size[0], image.size[1], table, 8, 0)


def dialog_header():
    """17200: 330 x 74, 8 bits, drawn ANDed at the top of both dialogs (the open dialog's at
    (293, 8), above its preview and logo; the save dialog's at (24, 10))."""
    image = Image.new("RGB", (330, 74), (255, 255, 255))
    over(image, emblem(52), (4, 10))
    put_text(image, "Orvanta 2", font(30, bold=True), INK, 70, 12)
    put_text(image, "VXL pictures at any size and resolution", font(12), TEAL, 71, 52)
    return _anded(image)


def masked(size, draw, threshold=64):
    """A picture and its mask: draw(image, cover) paints the picture over the paper and its
    shape into the 8-bit cover; the mask lets the picture through where the cover is."""
    image = Image.new("RGB", size, PAPER)
    cover = Image.new("L", size, 0)
    draw(image, cover)
    return BmpWriter.rgb24(image), BmpWriter.mask1(mask_of(cover, threshold), size[0], size[1])


def _text_into(image, cover, text, face, colour, x, y, anchor="lt"):
    box = put_text(image, text, face, colour, x, y, anchor)
    put_text(cover, text, face, 255, x, y, anchor)
    return box


def source_picture():
    """17202 with mask 17203: 251 x 40 drawn at (21, 34) in the original-image panel; only
    its right end shows, a small picture glyph right of the unit pop-ups (236 to 272 across,
    above the resolution pop-up)."""
    def draw(image, cover):
        x0, y0 = 217, 3
        frame = coverage(image.size, lambda d, s: rounded_rect(d, s, (x0, y0, x0 + 33, y0 + 30), 4))
        paint(image, mix(PAPER, TEAL, 0.18), frame)
        paint(cover, 255, frame)
        edge = coverage(image.size, lambda d, s: d.rounded_rectangle(
            (x0 * s, y0 * s, (x0 + 33) * s - 1, (y0 + 30) * s - 1), radius=4 * s, outline=255, width=2 * s))
        paint(image, TEAL, edge)
        hills = coverage(image.size, lambda d, s: d.polygon(
            [((x0 + 3) * s, (y0 + 27) * s), ((x0 + 12) * s, (y0 + 15) * s), ((x0 + 18) * s, (y0 + 21) * s),
             ((x0 + 23) * s, (y0 + 16) * s), ((x0 + 30) * s, (y0 + 27) * s)], fill=255))
        paint(image, INK, hills)
        sun = coverage(image.size, lambda d, s: d.ellipse(
            ((x0 + 21) * s, (y0 + 5) * s, (x0 + 27) * s, (y0 + 11) * s), fill=255))
        paint(image, AMBER, sun)
    return masked((251, 40), draw)


def preview_hint():
    """17604 with mask 17605: 399 x 62 drawn at (225, 49) in the open dialog; only a caption
    shows, right-aligned with the preview below it (ending at x 565, between y 96 and 110),
    under the header and clear of the logo button."""
    def draw(image, cover):
        _text_into(image, cover, "Drag the preview's edges to crop", font(12), INK_SOFT, 340, 59, "rb")
    return masked((399, 62), draw)


def tint_legend():
    """17608 with mask 17609: 111 x 63 drawn at (520, 235) under the preview; only a legend
    shows, below the file's name and right of the scale panel (537 to 629 across, 266 to 296
    down): the red tint marks what the crop leaves out."""
    def draw(image, cover):
        swatch = (19, 37, 29, 47)
        ImageDraw.Draw(image).rectangle((swatch[0], swatch[1], swatch[2] - 1, swatch[3] - 1), fill=(214, 120, 112),
                                        outline=(150, 60, 54))
        ImageDraw.Draw(cover).rectangle((swatch[0], swatch[1], swatch[2] - 1, swatch[3] - 1), fill=255)
        _text_into(image, cover, "cropped off", font(11), INK_SOFT, 34, 42, "lm")
    return masked((111, 63), draw)


def encoding_hint():
    """17204 with mask 17205: 249 x 18 drawn at (121, 106) in the save dialog, above the
    encoding frame: a question the two choices answer."""
    def draw(image, cover):
        _text_into(image, cover, "How should the picture be stored?", font(12), TEAL, 1, 9, "lm")
    return masked((249, 18), draw)


def file_picture():
    """17606 with mask 17607: 67 x 58 drawn at (290, 188) in the save dialog; the picture, a
    VXL file, shows right of the encoding frame (x 316 to 354) and left of Save."""
    def draw(image, cover):
        x0, y0, w, h = 27, 3, 36, 48
        page = [(x0, y0), (x0 + w - 11, y0), (x0 + w, y0 + 11), (x0 + w, y0 + h), (x0, y0 + h)]
        shape = coverage(image.size, lambda d, s: d.polygon([(x * s, y * s) for x, y in page], fill=255))
        paint(image, (255, 255, 255), shape)
        paint(cover, 255, shape)
        outline = coverage(image.size, lambda d, s: d.line(
            [(x * s, y * s) for x, y in page + [page[0]]], fill=255, width=2 * s, joint="curve"))
        paint(image, INK_SOFT, outline)
        fold = coverage(image.size, lambda d, s: d.polygon(
            [((x0 + w - 11) * s, y0 * s), ((x0 + w - 11) * s, (y0 + 11) * s), ((x0 + w) * s, (y0 + 11) * s)],
            fill=255))
        paint(image, mix(PAPER, INK_SOFT, 0.35), fold)
        over(image, emblem(18), (x0 + 5, y0 + 15))
        put_text(image, "VXL", font(9, bold=True), INK, x0 + 18, y0 + 42, "mm")
    return masked((67, 58), draw)


def about_picture(version):
    """17206: 421 x 298, 8 bits, drawn ANDed at (95, 20): the mark, the name, the version
    and a line of what the plug-in is; it ends above the address the box draws at (192, 328),
    whose width depends on the address set at build time."""
    image = Image.new("RGB", (421, 298), (255, 255, 255))
    centre = 210
    over(image, emblem(92), (centre - 46, 14))
    put_text(image, "Orvanta 2", font(44, bold=True), INK, centre, 124, "mt")
    put_text(image, f"Version {version}", font(16), TEAL, centre, 182, "mt")
    ImageDraw.Draw(image).line((centre - 120, 214, centre + 120, 214), fill=(176, 192, 208), width=1)
    put_text(image, "The VXL format plug-in: pictures that open at any size", font(14), INK_SOFT, centre,
             232, "mt")
    # The box draws the address at (192, 328): its caption starts where the address does.
    put_text(image, "On the web", font(11), mix(INK_SOFT, (255, 255, 255), 0.25), 192 - 95, 286, "lt")
    return _anded(image)


def about_close_hint():
    """17502 with mask 17503: 171 x 78 drawn at (426, 349), bottom right of the About box."""
    def draw(image, cover):
        _text_into(image, cover, "Click anywhere to close", font(11), INK_SOFT, 166, 66, "rb")
    return masked((171, 78), draw)


def about_maker():
    """17504 with mask 17505: 141 x 69 drawn at (32, 357), bottom left of the About box."""
    def draw(image, cover):
        mark = emblem(20)
        over(image, mark, (6, 38))
        cover.paste(255, (6, 38), mark.split()[3])
        _text_into(image, cover, "Brennic Group", font(12, bold=True), INK, 32, 48, "lm")
    return masked((141, 69), draw)


def pictures(version):
    """Every picture of ov2lib1 by file name."""
    files = {
        "BackgroundTile.bmp": background_tile(),
        "LogoButton.bmp": logo_button(False),
        "LogoButtonLit.bmp": logo_button(True),
        "DialogHeader.bmp": dialog_header(),
        "ChainLinked.bmp": chain(),
        "AboutPicture.bmp": about_picture(version),
    }
    for name, pair in (("SourcePicture", source_picture()), ("PreviewHint", preview_hint()),
                       ("TintLegend", tint_legend()), ("EncodingHint", encoding_hint()),
                       ("FilePicture", file_picture()), ("AboutCloseHint", about_close_hint()),
                       ("AboutMaker", about_maker())):
        files[name + ".bmp"], files[name + "Mask.bmp"] = pair
    return files
