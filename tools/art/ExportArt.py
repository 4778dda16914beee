"""The export plug-in's pictures: the skinned save dialog (its ground, the fan of Export,
Cancel and Help in three states, the logo strip, the two graphics options, the quality
slider), the progress window and the About picture. The save dialog's pictures are cut
from whole scenes of the dialog, so that each element's rectangle shows exactly what lies
under it and the elements agree wherever their rectangles overlap; the fan follows the hit
regions of the header the dialog builds them from."""

from PIL import Image, ImageChops, ImageDraw, ImageFilter

import BmpWriter
from ArtKit import (AMBER, CANCEL_RED, EXPORT_GREEN, HELP_BLUE, INK, MIST, NIGHT, NIGHT_DEEP, TEAL, TEAL_LIGHT,
                    coverage, emblem, font, mix, over, paint, put_text, rounded_rect, vertical_gradient)
from ExportGeometry import deepest_point

WHITE = (255, 255, 255)
SECTORS = {"export": ("Export", EXPORT_GREEN), "cancel": ("Cancel", CANCEL_RED), "help": ("Help", HELP_BLUE)}
PANEL = (100, 286, 452, 377)  # the options and the slider, on the ground the static texts use
PANEL_EDGE = (52, 58, 70)
_ERODE = ImageFilter.MinFilter(3)


class SaveDialogArt:
    def __init__(self, geometry):
        self.g = geometry
        self.width, self.height = geometry.place("kBackgroundPlace")[2:4]
        self.map = geometry.fan_map(self.width, self.height)
        self.centres = {name: deepest_point(self.map, name) for name in SECTORS}
        self.masks = {name: self._sector_cover(name) for name in SECTORS}

    # --- the fan ---------------------------------------------------------------------------

    def _pie(self, sector):
        (l, t, r, b), tri = self.g.sectors[sector]
        size = (self.width, self.height)
        pie = coverage(size, lambda d, s: d.ellipse((l * s, t * s, r * s, b * s), fill=255))
        wedge = coverage(size, lambda d, s: d.polygon([(x * s, y * s) for x, y in tri], fill=255))
        return ImageChops.darker(pie, wedge)

    def _sector_cover(self, name):
        """Smooth coverage of a sector as the hit test orders them: Cancel first, then
        Export, then Help, nothing left of the fan's edge."""
        cancel = self._pie("kCancelSector")
        cover = {"cancel": cancel,
                 "export": ImageChops.subtract(self._pie("kExportSector"), cancel)}
        if name == "help":
            cover["help"] = ImageChops.subtract(ImageChops.subtract(self._pie("kHelpSector"), cancel), cover["export"])
        mask = cover[name]
        ImageDraw.Draw(mask).rectangle((0, 0, self.g.values["kFanLeftEdge"] - 1, self.height), fill=0)
        return mask

    def _draw_sector(self, image, name, state):
        word, base = SECTORS[name]
        fill = {"normal": base, "hot": mix(base, WHITE, 0.22), "pressed": mix(base, (0, 0, 0), 0.3)}[state]
        cover = self.masks[name]
        # A gentle light from the outer arc: the face lighter away from the hub.
        hub_x, hub_y = self.g.sectors["kExportSector"][1][0]
        face = Image.new("RGB", (self.width, self.height))
        pixels = face.load()
        box = cover.getbbox()
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                r = ((x - hub_x) ** 2 + (y - hub_y) ** 2) ** 0.5
                pixels[x, y] = mix(mix(fill, (0, 0, 0), 0.18), fill, min(1.0, max(0.0, (r - 120) / 160)))
        image.paste(face, (0, 0), cover)
        # The seams between sectors and the rim along the arcs: the edge of the coverage.
        edge = ImageChops.subtract(cover, cover.filter(_ERODE))
        rim = {"normal": mix(base, NIGHT, 0.55), "hot": mix(base, WHITE, 0.6), "pressed": mix(base, (0, 0, 0), 0.6)}
        paint(image, rim[state], edge)
        cx, cy = self.centres[name]
        shift = 1 if state == "pressed" else 0
        label = font(17, bold=True)
        put_text(image, word, label, mix(fill, (0, 0, 0), 0.55), cx + 1 + shift, cy + 1 + shift, "mm")
        put_text(image, word, label, WHITE, cx + shift, cy + shift, "mm")

    # --- the ground and the other elements ------------------------------------------------

    def _ground(self):
        image = vertical_gradient((self.width, self.height), mix(NIGHT, MIST, 0.06), NIGHT)
        put_text(image, "Export as FIF", font(20, bold=True), mix(MIST, WHITE, 0.5), 16, 14)
        put_text(image, "Fractal Image File (*.fif)", font(12), mix(MIST, NIGHT, 0.25), 17, 44)
        # Captions of the system's boxes, which the dialog moves to the right-hand column.
        for text, y in (("File name", 34), ("Files", 57), ("Drive", 131), ("Folders", 172)):
            put_text(image, text, font(12), MIST, 243, y, "rm")
        panel = coverage(image.size, lambda d, s: rounded_rect(d, s, (PANEL[0], PANEL[1], PANEL[2] + 8, PANEL[3]), 7))
        paint(image, PANEL_EDGE, panel)
        inner = coverage(image.size, lambda d, s: rounded_rect(
            d, s, (PANEL[0] + 1, PANEL[1] + 1, PANEL[2] + 8, PANEL[3] - 1), 6))
        paint(image, NIGHT_DEEP, inner)
        put_text(image, "Graphics", font(12, bold=True), MIST, PANEL[0] + 16, 303, "lm")
        put_text(image, "Quality", font(12, bold=True), MIST, PANEL[0] + 16, 360, "lm")
        return image

    def _option(self, image, place, text, selected, caption=None):
        x, y = place[0], place[1]
        ring = coverage(image.size, lambda d, s: d.ellipse(((x + 3) * s, (y + 3) * s, (x + 14) * s, (y + 14) * s),
                                                           outline=255, width=2 * s))
        paint(image, TEAL_LIGHT if selected else mix(MIST, NIGHT_DEEP, 0.35), ring)
        if selected:
            dot = coverage(image.size, lambda d, s: d.ellipse(((x + 6) * s, (y + 6) * s, (x + 11) * s, (y + 11) * s),
                                                              fill=255))
            paint(image, TEAL_LIGHT, dot)
        # 11 pixels: "Web graphics" ends before the position readout at x 372.
        put_text(image, text, font(11), WHITE if selected else mix(MIST, NIGHT_DEEP, 0.2), x + 18, y + 9, "lm")
        if caption:
            put_text(image, caption, font(10), mix(MIST, NIGHT_DEEP, 0.35), x + 18, y + 24, "lm")

    def _options(self, image, pro_selected):
        self._option(image, self.g.place("kProOptionPlace"), "Pro graphics", pro_selected, "best quality")
        self._option(image, self.g.place("kWebOptionPlace"), "Web graphics", not pro_selected)

    def _logo(self, image, hot):
        x, y, w, h = self.g.place("kLogoPlace")
        strip = Image.new("RGB", (w, h), (44, 50, 64) if hot else (32, 36, 46))
        ImageDraw.Draw(strip).line((0, 0, w, 0), fill=AMBER if hot else PANEL_EDGE)
        image.paste(strip, (x, y))
        mark = emblem(21, (mix(MIST, NIGHT, 0.2), TEAL_LIGHT, AMBER if hot else TEAL))
        over(image, mark, (x + 9, y + 6))
        put_text(image, "Orvanta Export", font(12, bold=True), WHITE if hot else MIST, x + 38, y + 17, "lm")
        put_text(image, "About \u203a", font(12), AMBER if hot else mix(MIST, NIGHT, 0.25), x + w - 10, y + 17, "rm")

    def track(self, kind):
        """The slider's track, 253 x 21: active (web graphics), inactive (pro graphics) or lit
        (shown under the thumb)."""
        w, h = self.g.place("kTrackPlace")[2:4]
        image = Image.new("RGB", (w, h), NIGHT_DEEP)
        groove = (4, 7, w - 4, 14)
        if kind == "inactive":
            left, right, ticks = (44, 48, 56), (44, 48, 56), (70, 76, 88)
        elif kind == "lit":
            left, right, ticks = mix(TEAL, WHITE, 0.45), mix(AMBER, WHITE, 0.45), WHITE
        else:
            left, right, ticks = TEAL, AMBER, (150, 160, 176)
        fill = Image.new("RGB", (w, h))
        d = ImageDraw.Draw(fill)
        for x in range(w):
            d.line((x, 0, x, h), fill=mix(left, right, x / (w - 1)))
        cover = coverage((w, h), lambda d, s: rounded_rect(d, s, groove, 3))
        image.paste(fill, (0, 0), cover)
        thumb = self.g.values["kThumbWidth"]
        step = (w - thumb) / 50.0
        for position in (1, 10, 20, 30, 40, 50):
            tx = thumb // 2 + int(position * step)
            ImageDraw.Draw(image).line((tx, 17, tx, 19), fill=ticks)
            ImageDraw.Draw(image).line((tx, 1, tx, 3), fill=ticks)
        if kind == "inactive":
            put_text(image, "for web graphics", font(10), (120, 128, 142), w // 2, 10, "mm")
        return image

    def thumb(self):
        """The thumb and its mask, 19 x 21: the mask black where the thumb covers the track."""
        w, h = self.g.values["kThumbWidth"], self.g.values["kThumbHeight"]
        shape = Image.new("L", (w, h), 0)
        ImageDraw.Draw(shape).rounded_rectangle((2, 1, w - 3, h - 2), radius=4, fill=255)
        knob = Image.new("RGB", (w, h), (0, 0, 0))
        face = vertical_gradient((w, h), (244, 246, 250), (190, 198, 212))
        knob.paste(face, (0, 0), shape)
        d = ImageDraw.Draw(knob)
        d.rounded_rectangle((2, 1, w - 3, h - 2), radius=4, outline=(96, 104, 122))
        for gx in (7, 9, 11):
            d.line((gx, 7, gx, 13), fill=TEAL)
        mask = Image.new("RGB", (w, h), WHITE)
        mask.paste((0, 0, 0), (0, 0), shape)
        return knob, mask

    def scene(self, states=None, logo_hot=False, pro_selected=True):
        states = states or {}
        image = self._ground()
        for name in ("export", "help", "cancel"):
            self._draw_sector(image, name, states.get(name, "normal"))
        self._logo(image, logo_hot)
        self._options(image, pro_selected)
        x, y = self.g.place("kTrackPlace")[:2]
        image.paste(self.track("inactive"), (x, y))
        return image

    def pictures(self):
        """The save dialog's bitmaps by file name: each element cut from the scene that shows
        it in its state."""
        def cut(image, place_name):
            x, y, w, h = self.g.place(place_name)
            return BmpWriter.rgb24(image.crop((x, y, x + w, y + h)))

        # The dialog at rest (every sector normal, the logo unlit, pro graphics selected), drawn
        # once: the background and every element shown in that state are cut from it.
        base = self.scene()
        files = {"SaveDialogBackground.bmp": BmpWriter.rgb24(base)}
        for name, place in (("export", "kExportPlace"), ("cancel", "kCancelPlace"), ("help", "kHelpPlace")):
            for state, suffix in (("normal", ""), ("hot", "Hot"), ("pressed", "Pressed")):
                shown = base if state == "normal" else self.scene({name: state})
                files[f"{SECTORS[name][0]}Sector{suffix}.bmp"] = cut(shown, place)
        files["LogoStrip.bmp"] = cut(base, "kLogoPlace")
        files["LogoStripHot.bmp"] = cut(self.scene(logo_hot=True), "kLogoPlace")
        pro, web = base, self.scene(pro_selected=False)
        files["ProGraphicsSelected.bmp"] = cut(pro, "kProOptionPlace")
        files["ProGraphics.bmp"] = cut(web, "kProOptionPlace")
        files["WebGraphicsSelected.bmp"] = cut(web, "kWebOptionPlace")
        files["WebGraphics.bmp"] = cut(pro, "kWebOptionPlace")
        for kind, name in (("active", "SliderTrack"), ("inactive", "SliderTrackInactive"), ("lit", "SliderTrackLit")):
            files[name + ".bmp"] = BmpWriter.rgb24(self.track(kind))
        knob, mask = self.thumb()
        files["SliderThumb.bmp"] = BmpWriter.rgb24(knob)
        files["SliderThumbMask.bmp"] = BmpWriter.rgb24(mask)
        return files




# --- the progress window --------------------------------------------------------------------

STEEL = (179, 194, 209)  # the window's colour, behind the percentage
PLUM = (84, 38, 72)      # the bar's colour and the percentage's


def progress_background():
    """138: 382 x 93: a frame with the percentage box on the left (the percentage control at
    (35, 39), 60 x 14), the bar's channel in the middle (94, 42)-(284, 53) and the box of
    Cancel on the right ((286, 39), 62 x 14)."""
    w, h = 382, 93
    image = vertical_gradient((w, h), mix(STEEL, WHITE, 0.35), mix(STEEL, (0, 0, 0), 0.06))
    d = ImageDraw.Draw(image)
    d.rectangle((0, 0, w - 1, h - 1), outline=mix(STEEL, INK, 0.6))
    d.rectangle((1, 1, w - 2, h - 2), outline=mix(STEEL, WHITE, 0.6))
    put_text(image, "Exporting to FIF\u2026", font(13, bold=True), PLUM, 35, 13)
    # One row: percentage | bar | Cancel, on a sunken band.
    band = coverage((w, h), lambda dd, s: rounded_rect(dd, s, (28, 33, 355, 60), 5))
    paint(image, mix(STEEL, INK, 0.18), band)
    inner = coverage((w, h), lambda dd, s: rounded_rect(dd, s, (29, 34, 354, 59), 4))
    paint(image, STEEL, inner)
    d.rectangle((94, 42, 284, 53), outline=mix(STEEL, INK, 0.55))   # the bar's channel
    d.rectangle((95, 43, 283, 52), fill=(238, 242, 247))
    d.rectangle((285, 38, 348, 53), outline=mix(STEEL, INK, 0.35))  # around Cancel
    put_text(image, "Orvanta Export \u00b7 fractal compression", font(10), mix(INK, STEEL, 0.35), 35, 72)
    return BmpWriter.rgb24(image)


def progress_cancel(pressed):
    """136 (up) and 137 (pressed): 62 x 14, the window's Cancel."""
    w, h = 62, 14
    face = vertical_gradient((w, h), (204, 186, 198) if pressed else (252, 252, 254),
                             (226, 212, 222) if pressed else (218, 226, 236))
    d = ImageDraw.Draw(face)
    d.rectangle((0, 0, w - 1, h - 1), outline=PLUM)
    shift = 1 if pressed else 0
    put_text(face, "Cancel", font(10, bold=True), PLUM, w // 2 + shift, h // 2 + shift, "mm")
    return BmpWriter.rgb24(face)


# --- the About picture ----------------------------------------------------------------------

def about_picture(version, size):
    """701 (400 x 401) and the larger 143 (562 x 563): the product's name and version on the
    skin's ground; a click on it closes the box."""
    w, h = size
    k = w / 400
    image = vertical_gradient((w, h), mix(NIGHT, MIST, 0.1), NIGHT)
    d = ImageDraw.Draw(image)
    d.rectangle((0, 0, w - 1, h - 1), outline=PANEL_EDGE)
    centre = w // 2
    mark = emblem(round(88 * k), (mix(MIST, NIGHT, 0.15), TEAL_LIGHT, AMBER))
    over(image, mark, (centre - mark.size[0] // 2, round(46 * k)))
    put_text(image, "Orvanta Export", font(round(32 * k), bold=True), WHITE, centre, round(160 * k), "mt")
    put_text(image, f"Version {version}", font(round(15 * k)), TEAL_LIGHT, centre, round(206 * k), "mt")
    d.line((centre - round(110 * k), round(240 * k), centre + round(110 * k), round(240 * k)), fill=PANEL_EDGE)
    put_text(image, "Saves pictures as fractal FIF files,", font(round(13 * k)), MIST, centre, round(256 * k), "mt")
    put_text(image, "for the web or in full quality.", font(round(13 * k)), MIST, centre, round(276 * k), "mt")
    put_text(image, "Part of Orvanta 2 by Brennic Group", font(round(11 * k)), mix(MIST, NIGHT, 0.3), centre,
             round(318 * k), "mt")
    put_text(image, "Click to close", font(round(11 * k)), mix(MIST, NIGHT, 0.45), centre, h - round(24 * k), "mb")
    return BmpWriter.rgb24(image)


def pictures(geometry, version):
    files = SaveDialogArt(geometry).pictures()
    files["ProgressBackground.bmp"] = progress_background()
    files["ProgressCancel.bmp"] = progress_cancel(False)
    files["ProgressCancelPressed.bmp"] = progress_cancel(True)
    files["ExportAbout.bmp"] = about_picture(version, (400, 401))
    files["ExportAboutLarge.bmp"] = about_picture(version, (562, 563))
    return files
