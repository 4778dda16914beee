"""The export dialog's places and hit regions, read from the one header that describes them
(plugin/export/output/SaveDialogGeometry.h), and the same pixel tests the plug-in makes:
a pixel belongs to a shape when its centre does; Export and Help give way to Cancel, and
nothing of the fan lies left of its edge."""

import re


class Geometry:
    def __init__(self, header_path):
        text = open(header_path, encoding="utf-8").read()

        def numbers(s):
            return [int(v) for v in re.findall(r"-?\d+", s)]

        self.places = {n: tuple(numbers(v)) for n, v in re.findall(r"constexpr PicturePlace (k\w+)\{([^}]*)\}", text)}
        self.rects = {n: tuple(numbers(v)) for n, v in re.findall(r"constexpr HitRect (k\w+)\{([^}]*)\}", text)}
        self.sectors = {}
        for name, body in re.findall(r"constexpr HitSector (k\w+)\{(.*?)\};", text):
            v = numbers(body)
            self.sectors[name] = (tuple(v[0:4]), [(v[4], v[5]), (v[6], v[7]), (v[8], v[9])])
        self.values = {n: int(v) for n, v in re.findall(r"constexpr std::int32_t (k\w+) = (-?\d+);", text)}
        for needed in ("kExportSector", "kCancelSector", "kHelpSector"):
            if needed not in self.sectors:
                raise SystemExit(f"{header_path}: {needed} not found")

    def place(self, name):
        return self.places[name]

    @staticmethod
    def _side(a, b, px, py):
        return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])

    def in_sector(self, name, x, y):
        (l, t, r, b), tri = self.sectors[name]
        px, py = x + 0.5, y + 0.5
        cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
        if ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 > 1:
            return False
        d0 = self._side(tri[0], tri[1], px, py)
        d1 = self._side(tri[1], tri[2], px, py)
        d2 = self._side(tri[2], tri[0], px, py)
        return (d0 >= 0 and d1 >= 0 and d2 >= 0) or (d0 <= 0 and d1 <= 0 and d2 <= 0)

    def fan_region(self, x, y):
        """'export', 'cancel', 'help' or None: which sector of the fan holds the pixel."""
        if x < self.values["kFanLeftEdge"]:
            return None
        if self.in_sector("kCancelSector", x, y):
            return "cancel"
        if self.in_sector("kExportSector", x, y):
            return "export"
        if self.in_sector("kHelpSector", x, y):
            return "help"
        return None

    def fan_map(self, width, height):
        return [[self.fan_region(x, y) for x in range(width)] for y in range(height)]


def deepest_point(region_map, name):
    """The pixel of the region farthest from everything outside it (a chamfer distance): where
    its label goes, and where a test looks for the region's own picture."""
    height, width = len(region_map), len(region_map[0])
    big = 10 ** 6
    d = [[0 if region_map[y][x] != name else big for x in range(width)] for y in range(height)]
    for y in range(height):
        for x in range(width):
            if d[y][x]:
                best = d[y][x]
                for dx, dy, c in ((-1, 0, 3), (0, -1, 3), (-1, -1, 4), (1, -1, 4)):
                    nx, ny = x + dx, y + dy
                    best = min(best, (d[ny][nx] if 0 <= nx < width and 0 <= ny < height else 0) + c)
                d[y][x] = best
    for y in reversed(range(height)):
        for x in reversed(range(width)):
            if d[y][x]:
                best = d[y][x]
                for dx, dy, c in ((1, 0, 3), (0, 1, 3), (1, 1, 4), (-1, 1, 4)):
                    nx, ny = x + dx, y + dy
                    best = min(best, (d[ny][nx] if 0 <= nx < width and 0 <= ny < height else 0) + c)
                d[y][x] = best
    value, point = max((d[y][x], (x, y)) for y in range(height) for x in range(width))
    return point
