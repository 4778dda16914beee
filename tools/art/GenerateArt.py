#!/usr/bin/env python3
"""Writes the suite's pictures as the resource scripts take them: the BMPs of ov2lib1
(platform/ov2lib1/art/), of the export plug-in (plugin/export/resources/art/) and OvLink's
icon (weblink/art/), and the version they show (tools/art/ArtVersion.txt, which the build
compares with its own). Needs Python 3 with PIL (Debian: python3-pil) and DejaVu Sans
(fonts-dejavu-core). The build needs neither: the pictures are kept in the repository.

    tools/art/GenerateArt.py [--preview FOLDER]   (--preview also writes each picture as PNG)
"""

import argparse
import io
import os
import re
import sys

from PIL import Image

sys.dont_write_bytecode = True  # nothing of the run is left beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import BmpWriter  # noqa: E402
import ExportArt  # noqa: E402
import FormatArt  # noqa: E402
from ArtKit import AMBER, MIST, NIGHT, TEAL_LIGHT, emblem, mix  # noqa: E402
from ExportGeometry import Geometry  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def build_version():
    """The version the build gives itself: project(... VERSION x.y ...) in CMakeLists.txt."""
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise SystemExit("CMakeLists.txt: no project(... VERSION ...)")
    return found.group(1)


def link_icon():
    """OvLink's icon: the suite's mark at 32 and 16 pixels."""
    images = [emblem(size, (mix(MIST, NIGHT, 0.3), TEAL_LIGHT, AMBER)) for size in (32, 16)]
    return BmpWriter.icon(images)


def write(path, data, written):
    old = open(path, "rb").read() if os.path.exists(path) else None
    if old != data:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    written.append(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", help="also write every picture as PNG into this folder")
    args = parser.parse_args()
    version = build_version()
    geometry = Geometry(os.path.join(ROOT, "plugin/export/output/SaveDialogGeometry.h"))
    sets = {
        "platform/ov2lib1/art": FormatArt.pictures(version),
        "plugin/export/resources/art": ExportArt.pictures(geometry, version),
        "weblink/art": {"OvLink.ico": link_icon()},
    }
    written = []
    for folder, files in sets.items():
        for name, data in files.items():
            write(os.path.join(ROOT, folder, name), data, written)
            if args.preview and name.endswith(".bmp"):
                os.makedirs(args.preview, exist_ok=True)
                Image.open(io.BytesIO(data)).convert("RGB").save(
                    os.path.join(args.preview, os.path.splitext(name)[0] + ".png"))
    write(os.path.join(ROOT, "tools/art/ArtVersion.txt"), (version + "\n").encode(), written)
    print(f"{len(written)} files for version {version}")


if __name__ == "__main__":
    main()
