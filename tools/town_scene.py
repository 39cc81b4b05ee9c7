#!/usr/bin/env python3
"""Writes the town scene: assets/scenes/Town.json (objects and prefabs) and
assets/scenes/TownLibrary.json (the meshes and materials it draws with).

The scene is designer data; this script is how its repetitive parts (sixteen lots, their
buttons, nine monument models, seven vans) are laid out consistently. Edit the numbers here
and run it again:  python3 tools/town_scene.py
`--check` writes nothing and fails when the committed files differ from what it would write;
`--out DIR` writes under another asset folder. Each part of the scene is one make_* function;
a new part is a new function called from make_scene (world objects) or make_canvas (interface).

Layout (world units; x right, y up, z away from the camera):
  - the monument stands at the origin on a plaza (|x| < 2), which global stars keep clear of;
  - a ring road runs round it: the taxi's lane at |x| = 2.5, the biker's at 3.3;
  - sidewalks with post boxes at |x| = 4.9, the postman walking a straight line at 4.4;
  - front lawns the lawnmower crosses at |x| = 6.5, houses at |x| 9.4 to 11.9;
  - sixteen lots in two columns, even indices on the left, odd on the right, from the
    bottom row (nearest the camera, z = -14) to the top (z = 14), 4 apart.
A lot's root faces the road (its local +z points at x = 0), so a passenger walking 6 units out
from the porch (local z 0.5) stops on the taxi's lane.
"""

import argparse
import difflib
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, "..", "assets"))
# The files written, by their path under the asset folder.
SCENE_FILE = "scenes/Town.json"
LIBRARY_FILE = "scenes/TownLibrary.json"

LOTS = 16
ROWS = LOTS // 2
LOT_X = 9.0
ROW_Z0 = -14.0
ROW_STEP = 4.0
TAXI_X = 2.5
BIKER_X = 3.3
POSTMAN_X = 4.4
MOWER_X = 6.5
# How far ahead of his centre the postman's collider meets a box gate (its radius and half the gate).
POSTMAN_REACH = 0.45
VAN_X = 2.9
LOOP_Z = 18.5
HOUSE_LAYER = 8
# The main view's two poses (position, Euler degrees) and horizontal angles: phones from 9:16 to
# 9:21 take the narrow pose, wider screens (3:4 tablets) the wide one. A far camera with a
# narrow lens keeps the near rows from spreading past the edges, so the whole town (|x| < 12.2,
# |z| < 19.6) fills the screen between the HUD and the button row (HUD_TOP and ROW_TOP canvas
# units from the edges) on every shape.
CAMERA_NARROW = ([0, 62.69, -31.33], [62, 0, 0])
CAMERA_WIDE = ([0, 51.53, -31.75], [60, 0, 0])
FOV_LONG_SCREEN = 24
FOV_WIDE_SCREEN = 46
HUD_TOP = 330
ROW_TOP = 330
# Units are drawn this much bigger than their paths' spacing would suggest, to read on a phone.
UNIT_SIZE = {"Lawnmower": 1.6, "Postman": 1.5, "Biker": 1.3, "Taxi": 1.2}
UI = 5

WALL_COLOURS = ["#F6C1A6", "#A9D8E8", "#F7E3A1", "#C8E6B0", "#E8C1E0", "#F2B8B8", "#BFD4F2", "#F3D2A8"]
# The monument's materials, in the order of its models' submeshes (each model has those it has
# parts in), and each van run's body colour.
MONUMENT_PARTS = ["Stone", "Marble", "Gold", "Water", "Bronze"]
VAN_COLOURS = ["Van", "Taxi", "Bike", "Coat", "Mailbox", "Gold", "StarGold"]


def obj(name, components=None, children=None, **kw):
    o = {"name": name}
    for key in ("tag", "layer", "active", "position", "rotation", "scale"):
        if key in kw and kw[key] is not None:
            o[key] = kw[key]
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(name, materials, **kw):
    """An object drawing a named mesh with its materials."""
    renderer = {"type": "MeshRenderer", "materials": materials}
    if kw.pop("shadows", True) is False:
        renderer["castShadows"] = False
    return obj(name, [{"type": "MeshFilter", "mesh": kw.pop("mesh", name)}, renderer], kw.pop("children", None), **kw)


def prim(name, shape, material, position, scale, rotation=None, **kw):
    renderer = {"type": "MeshRenderer", "materials": [material]}
    if kw.pop("shadows", True) is False:
        renderer["castShadows"] = False
    return obj(name, [{"type": "MeshFilter", "mesh": shape}, renderer],
               kw.pop("children", None), position=position, scale=scale, rotation=rotation, **kw)


def part(shape, position=(0, 0, 0), scale=(1, 1, 1), rotation=(0, 0, 0)):
    return {"shape": shape, "position": list(position), "rotation": list(rotation), "scale": list(scale)}


def rect(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max or anchor_min),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def label(text, size, colour="#FFFFFF", align="Center", outline=4, outline_colour="#3A2A55"):
    return {"type": "Label", "text": text, "fontSize": size, "color": colour, "alignment": align,
            "outlineWidth": outline, "outlineColor": outline_colour}


def image(sprite, colour="#FFFFFF", hit=True):
    return {"type": "Image", "sprite": sprite, "color": colour, "raycastTarget": hit}


def ui(name, components, children=None, **kw):
    return obj(name, components, children, layer=UI, **kw)


def loop(x, z=LOOP_Z, bend=1.5, straight=False):
    """A closed rounded rectangle up the left side at -x and down the right side at +x. With
    `straight`, points every 4 units keep the long sides on the line |x| = x (the spline
    otherwise bows out between the corners, by 0.8 at x = 4.4)."""
    def side(sign, z0, z1):
        n = max(1, round(abs(z1 - z0) / 4.0)) if straight else 1
        return [[sign * x, 0, round(z0 + (z1 - z0) * k / n, 4)] for k in range(n + 1)]
    return (side(-1, -z + bend, z - bend) + [[-x + bend * 0.6, 0, z], [x - bend * 0.6, 0, z]] +
            side(1, z - bend, -z + bend) + [[x - bend * 0.6, 0, -z], [-x + bend * 0.6, 0, -z]])


# --- the library: materials and meshes ------------------------------------------------------

def make_materials():
    materials = {
        "Grass": {"color": "#8CCB6E"}, "GrassDark": {"color": "#6FB35A"}, "Dirt": {"color": "#C9A27A"},
        "Road": {"color": "#7B8290"}, "RoadLine": {"color": "#F4F1E8"}, "Pavement": {"color": "#DADDE2"},
        "Plaza": {"color": "#EFE6D2"}, "Wood": {"color": "#A8744F"}, "Sign": {"color": "#FFF6E0"},
        "Roof": {"color": "#D9614C"}, "RoofGold": {"color": "#F2B33D", "shininess": 0.6},
        "Leaves": {"color": "#4FA65A"}, "LeavesLight": {"color": "#7CC576"}, "Trunk": {"color": "#8A5A3B"},
        "Flower": {"color": "#F28DB2"}, "FlowerYellow": {"color": "#FFD75E"}, "Water": {"color": "#7FD0F0", "shininess": 0.8},
        "Fence": {"color": "#FFFFFF"}, "Mailbox": {"color": "#3E7BD6"}, "Window": {"color": "#BFE6FF", "emission": 0.2},
        "Stone": {"color": "#D8D2C4"}, "Gold": {"color": "#F5C242", "shininess": 0.8, "emission": 0.1},
        "Marble": {"color": "#F7F4EE", "shininess": 0.5}, "Mower": {"color": "#E84B3C"}, "Rubber": {"color": "#2F3237"},
        "Metal": {"color": "#B9C2CC", "shininess": 0.7}, "Skin": {"color": "#F2C9A0"}, "Uniform": {"color": "#3A6FC4"},
        "Cap": {"color": "#2D4F8F"}, "Shirt": {"color": "#F29E4C"}, "Jeans": {"color": "#4A5A85"},
        "Bag": {"color": "#8B5E34"}, "Bike": {"color": "#2EB3A0"}, "Taxi": {"color": "#FFC93C"},
        "TaxiDark": {"color": "#33312E"}, "Glass": {"color": "#9FD8F5", "shininess": 0.9},
        "Van": {"color": "#F25F5C"}, "VanStripe": {"color": "#FFFFFF"}, "Paper": {"color": "#FAFAF2"},
        "Cloud": {"color": "#FFFFFF", "emission": 0.3}, "Backdrop": {"color": "#BDE6F6", "emission": 0.6},
        "Mountain": {"color": "#9CC7A4"}, "Windmill": {"color": "#F4EEE2"}, "Blade": {"color": "#E8D8B8"},
        "StarGold": {"color": "#FFD23F", "emission": 0.5, "shininess": 0.8}, "Coat": {"color": "#9B6BD6"},
        "Bronze": {"color": "#B8864B", "shininess": 0.6}, "Meadow": {"color": "#9ED27C"}, "Wheat": {"color": "#E6D48C"},
    }
    for i, c in enumerate(WALL_COLOURS):
        materials["Wall%d" % i] = {"color": c}
    return materials


def monument_stages():
    """The monument's nine stages, each a sight of its own and taller than the last, on the
    plaza (radius 2.3): a fountain basin, a stepped plinth, a colonnade, a statue, a statue
    fountain, an obelisk among columns, a domed temple, its golden figure, and the golden spire.
    Submeshes by material, in MONUMENT_PARTS order; a stage uses those it has parts for."""
    def cyl(y, d, h, x=0.0, z=0.0):
        return part("cylinder", (x, y + h / 2, z), (d, h, d))

    def columns(n, r, y, h, d=0.32):
        return [cyl(y, d, h, r * math.cos(a), r * math.sin(a)) for a in [2 * math.pi * k / n + math.pi / n for k in range(n)]]

    def capitals(n, r, y):
        return [part("box", (p_["position"][0], y + 0.1, p_["position"][2]), (0.5, 0.2, 0.5)) for p_ in columns(n, r, 0, 1)]

    def figure(y, s):
        """A standing figure of height about 2 * s, its feet at y."""
        return [part("roundedBox", (0, y + 0.55 * s, 0), (0.5 * s, 1.1 * s, 0.35 * s)),
                part("sphere", (0, y + 1.35 * s, 0), (0.45 * s, 0.45 * s, 0.45 * s)),
                part("box", (0.32 * s, y + 1.2 * s, 0), (0.14 * s, 0.7 * s, 0.14 * s), (0, 0, -35)),
                part("cone", (0, y + 1.75 * s, 0), (0.35 * s, 0.4 * s, 0.35 * s))]

    def plinth(steps):
        return [cyl(0.0, 4.2, 0.25)] + ([cyl(0.25, 3.4, 0.25)] if steps > 1 else []) + ([cyl(0.5, 2.6, 0.25)] if steps > 2 else [])

    stages = [
        # 0: a fountain basin with one spout.
        {"Stone": [cyl(0.0, 3.6, 0.45), cyl(0.45, 0.5, 0.5)], "Water": [cyl(0.1, 3.1, 0.4), part("cone", (0, 1.25, 0), (0.5, 0.6, 0.5))]},
        # 1: a stepped plinth and a marble block.
        {"Stone": plinth(3), "Marble": [part("box", (0, 1.25, 0), (1.2, 1.5, 1.2)), part("box", (0, 2.05, 0), (1.5, 0.15, 1.5))]},
        # 2: a ring of columns round the block.
        {"Stone": plinth(3), "Marble": columns(6, 1.45, 0.75, 1.9) + capitals(6, 1.45, 2.65) +
         [part("box", (0, 1.25, 0), (1.0, 1.0, 1.0))]},
        # 3: a statue on a pedestal among the columns.
        {"Stone": plinth(3) + [part("box", (0, 1.15, 0), (1.0, 0.8, 1.0))], "Marble": columns(6, 1.45, 0.75, 1.9) +
         capitals(6, 1.45, 2.65), "Bronze": figure(1.55, 0.9)},
        # 4: the statue over a fountain, four jets round it.
        {"Stone": [cyl(0.0, 4.4, 0.5), part("box", (0, 1.3, 0), (1.0, 1.6, 1.0))],
         "Water": [cyl(0.15, 3.9, 0.4)] + [part("cone", (1.3 * x, 0.9, 1.3 * z), (0.35, 0.9, 0.35)) for x in (-1, 1) for z in (-1, 1)],
         "Bronze": figure(2.1, 1.0), "Gold": [cyl(2.05, 1.2, 0.08)]},
        # 5: an obelisk with a gold tip among columns with gold caps.
        {"Stone": plinth(3), "Marble": columns(8, 1.6, 0.75, 1.8) + [part("box", (0, 2.6, 0), (0.8, 3.7, 0.8))],
         "Gold": [part("cone", (0, 4.95, 0), (0.85, 1.0, 0.85))] + [part("sphere", (p_["position"][0], 2.75, p_["position"][2]),
                                                                          (0.4, 0.4, 0.4)) for p_ in columns(8, 1.6, 0, 1)]},
        # 6: a domed temple over the statue.
        {"Stone": plinth(3), "Marble": columns(8, 1.6, 0.75, 2.2) + [cyl(2.95, 3.8, 0.3), part("sphere", (0, 3.3, 0), (3.0, 2.4, 3.0))],
         "Gold": [part("cone", (0, 4.75, 0), (0.4, 0.9, 0.4)), part("sphere", (0, 5.25, 0), (0.35, 0.35, 0.35))],
         "Bronze": figure(0.75, 0.8)},
        # 7: the temple with a golden figure on top and gold orbs round it.
        {"Stone": plinth(3), "Marble": columns(8, 1.6, 0.75, 2.2) + [cyl(2.95, 3.8, 0.3), part("sphere", (0, 3.3, 0), (3.0, 2.4, 3.0))],
         "Gold": figure(4.35, 0.9) + [part("sphere", (p_["position"][0], 3.45, p_["position"][2]), (0.4, 0.4, 0.4))
                                      for p_ in columns(8, 1.6, 0, 1)]},
        # 8: the golden spire: a gold dome and a tall spire over a fountain ring, stars about it.
        {"Stone": plinth(2), "Water": [cyl(0.3, 4.0, 0.25)],
         "Marble": columns(8, 1.5, 0.5, 2.4) + [cyl(2.9, 3.6, 0.3)],
         "Gold": [part("sphere", (0, 3.3, 0), (2.8, 2.4, 2.8)), part("cone", (0, 5.6, 0), (0.9, 3.2, 0.9)),
                  part("sphere", (0, 7.35, 0), (0.55, 0.55, 0.55))] +
                 [part("sphere", (p_["position"][0], 3.35, p_["position"][2]), (0.45, 0.45, 0.45)) for p_ in columns(8, 1.5, 0, 1)]},
    ]
    return stages


def monument_materials(level):
    return [m for m in MONUMENT_PARTS if m in monument_stages()[level]]


def monument_meshes():
    return {"Monument%d" % level: {"submeshes": [stage[m] for m in MONUMENT_PARTS if m in stage]}
            for level, stage in enumerate(monument_stages())}


def make_meshes():
    meshes = {
        "LotEmpty": {"submeshes": [
            [part("box", (0, 0.06, -1.6), (2.8, 0.12, 2.6))],
            [part("box", (1.0, 0.6, 1.2), (0.12, 1.2, 0.12)), part("box", (1.0, 1.05, 1.2), (1.0, 0.6, 0.08))]]},
        "LotBought": {"submeshes": [[
            part("box", (0, 1.0, -1.65), (2.6, 2.0, 2.5)),
            part("box", (0, 0.55, -0.38), (0.6, 1.1, 0.08)),
            part("box", (-0.8, 1.2, -0.38), (0.5, 0.5, 0.06)), part("box", (0.8, 1.2, -0.38), (0.5, 0.5, 0.06)),
            part("box", (0, 0.08, 0.15), (0.9, 0.16, 0.9))]]},
        # A gable roof: two ramps back to back, the ridge along the house's width.
        "Roof": {"submeshes": [[part("wedge", (0, 0, -0.7), (3.0, 1.1, 1.4)),
                                part("wedge", (0, 0, 0.7), (3.0, 1.1, 1.4), (0, 180, 0))]]},
        "Tree": {"submeshes": [[part("cylinder", (0, 0.45, 0), (0.25, 0.9, 0.25))],
                               [part("cone", (0, 1.4, 0), (1.2, 1.4, 1.2)), part("cone", (0, 2.1, 0), (0.9, 1.1, 0.9))]]},
        "RoundTree": {"submeshes": [[part("cylinder", (0, 0.5, 0), (0.22, 1.0, 0.22))],
                                    [part("sphere", (0, 1.45, 0), (1.3, 1.2, 1.3))]]},
        "Mailbox": {"submeshes": [[part("box", (0, 0.45, 0), (0.1, 0.9, 0.1))],
                                  [part("roundedBox", (0, 1.0, 0), (0.35, 0.3, 0.5))]]},
        "Fence": {"submeshes": [[part("box", (x * 0.45, 0.3, 0), (0.08, 0.6, 0.08)) for x in range(-4, 5)] +
                                [part("box", (0, 0.45, 0), (3.7, 0.08, 0.05)), part("box", (0, 0.22, 0), (3.7, 0.08, 0.05))]]},
        "Flowers": {"submeshes": [[part("sphere", (x * 0.35, 0.12, (x % 2) * 0.2), (0.22, 0.22, 0.22)) for x in range(-3, 4)]]},
        "Pool": {"submeshes": [[part("box", (0, 0.05, 0), (1.6, 0.1, 1.0))], [part("box", (0, 0.08, 0), (1.4, 0.06, 0.8))]]},
        "Chimney": {"submeshes": [[part("box", (0, 0, 0), (0.35, 0.9, 0.35))]]},
        "Mower": {"submeshes": [[part("roundedBox", (0, 0.35, 0), (0.9, 0.4, 1.1))],
                                [part("cylinder", (x, 0.18, z), (0.32, 0.12, 0.32), (0, 0, 90)) for x in (-0.5, 0.5) for z in (-0.4, 0.4)],
                                [part("box", (0, 0.8, -0.6), (0.08, 0.8, 0.08), (-25, 0, 0)), part("box", (0, 1.15, -0.8), (0.6, 0.08, 0.08))]]},
        "Car": {"submeshes": [[part("roundedBox", (0, 0.5, 0), (1.3, 0.55, 2.3)), part("roundedBox", (0, 0.95, -0.1), (1.1, 0.45, 1.2))],
                              [part("cylinder", (x, 0.25, z), (0.45, 0.2, 0.45), (0, 0, 90)) for x in (-0.62, 0.62) for z in (-0.75, 0.75)],
                              [part("box", (0, 0.98, -0.1), (1.12, 0.3, 1.0))],
                              [part("box", (0, 1.25, -0.1), (0.5, 0.16, 0.3))]]},
        "Bike": {"submeshes": [[part("box", (0, 0.55, 0), (0.08, 0.08, 1.0)), part("box", (0, 0.8, -0.2), (0.08, 0.5, 0.08)),
                                part("box", (0, 0.95, 0.4), (0.5, 0.06, 0.06))]]},
        "Wheel": {"submeshes": [[part("cylinder", (0, 0, 0), (0.55, 0.08, 0.55), (0, 0, 90))]]},
        "Gear": {"submeshes": [[part("cylinder", (0, 0, 0), (0.22, 0.06, 0.22), (0, 0, 90))]]},
        "Newspaper": {"submeshes": [[part("box", (0, 0, 0), (0.35, 0.06, 0.25))]]},
        "PersonTorso": {"submeshes": [[part("roundedBox", (0, 0, 0), (0.55, 0.7, 0.35))]]},
        "PersonHead": {"submeshes": [[part("sphere", (0, 0, 0), (0.42, 0.42, 0.42))]]},
        "Limb": {"submeshes": [[part("roundedBox", (0, -0.28, 0), (0.16, 0.56, 0.16))]]},
        "Cap": {"submeshes": [[part("cylinder", (0, 0, 0), (0.45, 0.1, 0.45)), part("box", (0, -0.02, 0.2), (0.3, 0.04, 0.2))]]},
        "Satchel": {"submeshes": [[part("roundedBox", (0, 0, 0), (0.14, 0.35, 0.4))]]},
        "Star": {"submeshes": [[part("sphere", (0, 0, 0), (0.45, 0.45, 0.2))] +
                               [part("cone", (math.sin(math.radians(a)) * 0.42, math.cos(math.radians(a)) * 0.42, 0), (0.3, 0.5, 0.16), (0, 0, -a))
                                for a in range(0, 360, 72)]]},
        "Cloud": {"submeshes": [[part("sphere", (0, 0, 0), (2.2, 1.3, 1.6)), part("sphere", (1.2, -0.2, 0.2), (1.6, 1.0, 1.3)),
                                 part("sphere", (-1.3, -0.25, -0.1), (1.5, 0.9, 1.2))]]},
        "Hedge": {"submeshes": [[part("roundedBox", (0, 0.35, 0), (2.6, 0.7, 0.7))]]},
        "Lamp": {"submeshes": [[part("cylinder", (0, 1.2, 0), (0.1, 2.4, 0.1))], [part("sphere", (0, 2.5, 0), (0.35, 0.35, 0.35))]]},
        "WindmillTower": {"submeshes": [[part("cylinder", (0, 2.0, 0), (1.2, 4.0, 1.2))], [part("cone", (0, 4.6, 0), (1.6, 1.2, 1.6))]]},
        "WindmillBlades": {"submeshes": [[part("box", (0, 1.1, 0), (0.3, 2.2, 0.05)), part("box", (0, -1.1, 0), (0.3, 2.2, 0.05)),
                                          part("box", (1.1, 0, 0), (2.2, 0.3, 0.05)), part("box", (-1.1, 0, 0), (2.2, 0.3, 0.05))]]},
    }

    meshes.update(monument_meshes())

    # Seven vans, bigger and brighter each run.
    meshes["Van"] = {"submeshes": [[part("roundedBox", (0, 0.85, 0), (1.5, 1.3, 2.8))],
                                   [part("cylinder", (x, 0.3, z), (0.55, 0.25, 0.55), (0, 0, 90)) for x in (-0.72, 0.72) for z in (-0.9, 0.9)],
                                   [part("box", (0, 1.15, 1.3), (1.3, 0.5, 0.25))],
                                   [part("box", (0, 0.8, 0), (1.52, 0.2, 2.2))]]}
    return meshes


# --- prefabs ----------------------------------------------------------------------------------

def lot_prefab():
    deco1 = [
        mesh("Roof", ["Roof"], mesh="Roof", active=False, position=[0, 2.55, -1.65], scale=[0, 0, 0]),
        mesh("Mailbox", ["Wood", "Mailbox"], active=False, position=[1.3, 0, 4.1], scale=[0, 0, 0]),
        mesh("Tree", ["Trunk", "Leaves"], active=False, position=[-1.3, 0, 1.4], scale=[0, 0, 0]),
        # The postman's stop: a thin gate across his line (|x| = POSTMAN_X), as far past the
        # box as his collider reaches, so that he halts level with the box, which his left turn
        # then faces. On both sides he walks towards the lot's -x.
        obj("PostBox", [{"type": "BoxCollider", "size": [0.1, 1.4, 1.2], "center": [0, 0.7, 0]}],
            tag="Postbox", active=False, position=[1.3 - POSTMAN_REACH, 0, LOT_X - POSTMAN_X], scale=[0, 0, 0]),
        obj("HouseBody", [{"type": "BoxCollider", "size": [2.6, 2.0, 2.5], "center": [0, 1.0, 0]}],
            layer=HOUSE_LAYER, active=False, position=[0, 0, -1.65], scale=[0, 0, 0]),
    ]
    deco2 = [
        mesh("Fence", ["Fence"], active=False, position=[0, 0, 3.6], scale=[0, 0, 0]),
        mesh("Flowers", ["Flower"], active=False, position=[-0.9, 0, 0.4], scale=[0, 0, 0]),
        mesh("FlowersYellow", ["FlowerYellow"], mesh="Flowers", active=False, position=[0.9, 0, 0.4], scale=[0, 0, 0]),
        mesh("RoundTree", ["Trunk", "LeavesLight"], active=False, position=[1.3, 0, 2.4], scale=[0, 0, 0]),
        mesh("Pool", ["Stone", "Water"], active=False, position=[-0.6, 0, 2.5], scale=[0, 0, 0]),
        mesh("Chimney", ["Stone"], active=False, position=[0.8, 3.0, -2.1], scale=[0, 0, 0]),
    ]
    return obj("Lot", [
        {"type": "MeshFilter", "mesh": "LotEmpty"},
        {"type": "MeshRenderer", "materials": ["Dirt", "Wood"]},
        {"type": "BoxCollider", "center": [0, -0.15, 1.75], "size": [3.9, 0.5, 10.5]},
        {"type": "Segment", "porchPoint": "Porch", "buttonPoint": "ButtonPoint", "mesh": ".", "filter": ".",
         "emptyMesh": "LotEmpty", "boughtMesh": "LotBought", "plot": "Plot", "starsController": "Stars",
         "boughtMaterial": "Wall0", "postFX": "PostFX", "buyStarsCount": 1, "upgradeStarsCount": 2},
    ], [
        prim("Lawn", "box", "Grass", [0, -0.05, 0.6], [3.9, 0.1, 8.2]),
        prim("Walk", "box", "Pavement", [0, -0.03, 5.1], [3.9, 0.1, 1.2]),
        obj("Porch", position=[0, 0.1, 0.5]),
        obj("ButtonPoint", position=[0, 4.2, -1.2]),
        obj("Stars", [{"type": "StarsController", "starPrefab": "/Templates/Star", "targetPoint": ".", "isGlobal": False}],
            position=[0, 0.5, 2.4]),
        obj("PostFX", [{"type": "ParticleEffect", "rate": 0, "burst": 12, "lifetime": 0.8, "startSpeed": 2.5, "spread": 40,
                        "size": 0.18, "color": "#FFFFFF", "gravity": 3}], position=[1.3, 1.2, 4.2]),
        obj("Plot", [{"type": "HousePlot", "level1": ["Roof", "Mailbox", "Tree", "PostBox", "HouseBody"],
                      "level2": ["Fence", "Flowers", "FlowersYellow", "RoundTree", "Pool", "Chimney"],
                      "house": "Roof", "upgradeMaterial": "RoofGold"}], deco1 + deco2),
    ])


def person_prefab(shirt, legs, head_extra=None, size=1.0):
    model = [
        mesh("Torso", [shirt], mesh="PersonTorso", position=[0, 1.05, 0]),
        mesh("Head", ["Skin"], mesh="PersonHead", position=[0, 1.65, 0], children=head_extra),
        mesh("ArmL", [shirt], mesh="Limb", position=[-0.36, 1.35, 0]),
        mesh("ArmR", [shirt], mesh="Limb", position=[0.36, 1.35, 0]),
        mesh("LegL", [legs], mesh="Limb", position=[-0.14, 0.7, 0]),
        mesh("LegR", [legs], mesh="Limb", position=[0.14, 0.7, 0]),
    ]
    return obj("Model", children=model, scale=[size] * 3 if size != 1.0 else None)


def unit_button_prefab():
    """A service unit's button in the bottom row: a question mark and price until the unit is
    bought, then its icon, multiplier and upgrade price. Instances set the icon."""
    return ui("UnitButton", [rect(size=(200, 250)), {"type": "UpgradeButton", "priceText": "Question/Price",
              "descriptionText": "Upgrade/Multiplier", "mainImage": "Upgrade", "enabledIcon": "buttonGreen",
              "disabledIcon": "buttonGrey", "buttonRect": "Upgrade", "questionRect": "Question",
              "upgradePriceText": "Upgrade/Price"}], [
        ui("Question", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), image("buttonQuestion"), {"type": "Button"}], [
            ui("Mark", [rect(pos=(0, 30), size=(110, 110)), image("question", hit=False)]),
            ui("Price", [rect(pos=(0, -80), size=(190, 60)), label("0 $", 40)]),
        ]),
        ui("Upgrade", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), image("buttonGreen"), {"type": "Button"}], [
            ui("Icon", [rect(pos=(0, 40), size=(120, 120)), image("", hit=False)]),
            ui("Multiplier", [rect(pos=(0, 92), size=(170, 44)), label("1x", 34, "#FFF3B0")]),
            ui("Price", [rect(pos=(0, -80), size=(190, 60)), label("0 $", 40)]),
        ], active=False, scale=[0, 0, 1]),
    ], active=False)


def unit_button(name, icon):
    return {"prefab": "UnitButton", "name": name,
            "overrides": [{"path": "Upgrade/Icon", "components": {"Image": {"sprite": icon}}}]}


def lot_button_prefab():
    """A lot's price button over the canvas, placed by its lot each frame."""
    return ui("LotButton", [rect(size=(210, 120)), image("buttonHouse"),
              {"type": "Button", "disabledColor": "#C8C8C8D8"},
              {"type": "HouseButton", "priceText": "Price", "descriptionText": "Caption", "buyIcon": "BuyIcon",
               "upgradeIcon": "UpgradeIcon"}], [
        ui("BuyIcon", [rect(pos=(-64, 0), size=(64, 64)), image("iconBuy", hit=False)]),
        ui("UpgradeIcon", [rect(pos=(-64, 0), size=(64, 64)), image("iconUpgrade", hit=False)], scale=[0, 0, 1]),
        ui("Price", [rect(pos=(28, -6), size=(136, 56)), label("", 36)]),
        ui("Caption", [rect(pos=(28, 70), size=(200, 50)), label("", 28, "#FFF3B0")]),
    ], active=False)


def make_prefabs():
    return {"Lot": lot_prefab(), "LotButton": lot_button_prefab(), "UnitButton": unit_button_prefab()}


# --- the town ---------------------------------------------------------------------------------

def make_lots():
    lots = []
    for i in range(LOTS):
        row, side = i // 2, (-1 if i % 2 == 0 else 1)
        lots.append({"prefab": "Lot", "name": "Lot%d" % i, "position": [side * LOT_X, 0, ROW_Z0 + ROW_STEP * row],
                     "rotation": [0, 90 if side < 0 else -90, 0],
                     "overrides": [{"path": ".", "components": {"Segment": {"boughtMaterial": "Wall%d" % (i % len(WALL_COLOURS))}}}]})
    return obj("Lots", children=lots)


def make_paths():
    return obj("Paths", children=[
        obj("Lawnmower", [{"type": "SplinePath", "points": loop(MOWER_X, 18.0, 2.0)}]),
        obj("Postman", [{"type": "SplinePath", "points": loop(POSTMAN_X, 17.4, 1.6, straight=True)}]),
        obj("Biker", [{"type": "SplinePath", "points": loop(BIKER_X, LOOP_Z, 1.6)}]),
        obj("Taxi", [{"type": "SplinePath", "points": loop(TAXI_X, LOOP_Z + 0.6, 1.6)}]),
        obj("Van", [{"type": "SplinePath", "points": loop(VAN_X, LOOP_Z + 0.3, 1.6)}]),
    ])


def unit_root(name, kind_component, body, extra_children=(), start=0.0, active=False, collider_radius=0.6):
    return obj(name, [
        {"type": "Rigidbody"},
        {"type": "SphereCollider", "radius": collider_radius, "center": [0, 0.5, 0]},
        {"type": "PathFollower", "path": "/Town/Paths/" + name, "startPosition": start},
        kind_component,
    ], [body,
        obj("LevelFX", [{"type": "ParticleEffect", "rate": 0, "burst": 24, "lifetime": 0.9, "startSpeed": 4, "spread": 60,
                         "size": 0.25, "color": "#FFE066", "gravity": 4, "blend": "Additive"}], position=[0, 1, 0]),
        obj("Trail", [{"type": "Trail", "width": 0.35, "color": "#FFFFFF99"}], position=[0, 0.3, 0])] + list(extra_children),
        active=active)


def unit_base(kind, extra):
    c = {"type": kind, "follower": ".", "body": "Body", "incomeText": "/Canvas/Popups/" + kind, "fx": "LevelFX",
         "trail": "Trail"}
    c.update(extra)
    return c


def make_lawnmower():
    return unit_root("Lawnmower", unit_base("Lawnmower", {"graceFX": "Grass", "mower": "Body/Mower"}),
                     obj("Body", children=[mesh("Mower", ["Mower", "Rubber", "Metal"], scale=[UNIT_SIZE["Lawnmower"]] * 3)]),
                     [obj("Grass", [{"type": "ParticleEffect", "playOnAwake": True, "rate": 18, "lifetime": 0.6,
                                     "startSpeed": 1.5, "spread": 50, "size": 0.14, "color": "#5DBB4A", "gravity": 5}],
                          position=[0, 0.2, -0.6])], start=0.05)


def make_postman():
    postman = unit_root("Postman", unit_base("Postman", {"animator": "Body", "model": "Body/Model"}),
                        obj("Body", [{"type": "Animator", "controller": "Postman"},
                                     {"type": "PostmanAnimationHandler", "postman": "/Town/Units/Postman"}],
                            [person_prefab("Uniform", "Cap", [mesh("Cap", ["Cap"], position=[0, 0.22, 0])], UNIT_SIZE["Postman"])]),
                        start=0.3, collider_radius=0.4)
    postman["children"][0]["children"][0]["children"].append(mesh("Satchel", ["Bag"], position=[0.32, 1.0, 0]))
    return postman


def make_biker():
    return unit_root("Biker", unit_base("Biker", {"layer": 1 << HOUSE_LAYER, "gear": "Body/Bike/Gear", "newspaper": "/Town/Newspaper",
                                                  "handPoint": "Body/Bike/Rider/Hand",
                                                  "wheels": ["Body/Bike/FrontWheel", "Body/Bike/BackWheel"],
                                                  "newspaperFX": "/Town/Newspaper/FX"}),
                     obj("Body", children=[obj("Bike", scale=[UNIT_SIZE["Biker"]] * 3, children=[
                         mesh("Frame", ["Bike"], mesh="Bike"),
                         mesh("FrontWheel", ["Rubber"], mesh="Wheel", position=[0, 0.55, 0.55]),
                         mesh("BackWheel", ["Rubber"], mesh="Wheel", position=[0, 0.55, -0.55]),
                         mesh("Gear", ["Metal"], mesh="Gear", position=[0, 0.45, 0]),
                         obj("Rider", children=[person_prefab("Shirt", "Jeans"), obj("Hand", position=[-0.45, 1.4, 0.2])],
                             position=[0, 0.05, -0.15], scale=[0.8, 0.8, 0.8]),
                     ])]), start=0.55, collider_radius=0.5)


def make_taxi():
    return unit_root("Taxi", unit_base("Taxi", {"timerText": "/Town/TaxiTimer"}),
                     obj("Body", children=[mesh("Car", ["Taxi", "Rubber", "Glass", "TaxiDark"], scale=[UNIT_SIZE["Taxi"]] * 3)]),
                     start=0.8, collider_radius=0.9)


def van_size(run):
    """The van's size on each run: bigger every time."""
    return round(1 + 0.06 * run, 2)


def make_van():
    # Each run's van grows in to scale 1 and bounces from there; its size lives in the shell under it.
    van_models = [obj("V%d" % i, children=[
        mesh("Shell", [VAN_COLOURS[i], "Rubber", "Glass", "VanStripe"], mesh="Van", scale=[van_size(i)] * 3)],
        active=False) for i in range(7)]
    return obj("Van", [
        {"type": "Rigidbody"},
        {"type": "PathFollower", "path": "/Town/Paths/Van", "startPosition": 0.15},
        {"type": "Van", "follower": ".", "body": "Models/V0", "fx": "LevelFX", "trail": "Trail", "starsController": "Stars",
         "forceFX": "ForceFX", "texts": ["/Canvas/Popups/Van0", "/Canvas/Popups/Van1", "/Canvas/Popups/Van2"],
         "vanModels": ["Models/V%d" % i for i in range(7)]},
    ], [obj("Models", children=van_models),
        obj("LevelFX", [{"type": "ParticleEffect", "rate": 0, "burst": 30, "lifetime": 1.0, "startSpeed": 5, "spread": 70,
                        "size": 0.3, "color": "#FFE066", "gravity": 4, "blend": "Additive"}], position=[0, 1, 0]),
        obj("Trail", [{"type": "Trail", "width": 0.5, "color": "#FFD23F99"}], position=[0, 0.4, 0]),
        obj("ForceFX", [{"type": "ParticleEffect", "playOnAwake": True, "rate": 30, "lifetime": 0.4, "startSpeed": 3,
                         "spread": 30, "size": 0.2, "color": "#FFFFFF", "blend": "Additive"}], active=False, position=[0, 0.6, -1.5]),
        obj("Stars", [{"type": "StarsController", "starPrefab": "/Templates/Star", "targetPoint": "..", "isGlobal": False}])],
        active=False)


def make_units():
    return obj("Units", children=[make_lawnmower(), make_postman(), make_biker(), make_taxi(), make_van()])


def make_passengers():
    passengers = []
    for i, (shirt, legs) in enumerate([("Coat", "Jeans"), ("Shirt", "Uniform")]):
        passengers.append(obj("P%d" % i, [
            {"type": "Rigidbody"},
            {"type": "SphereCollider", "radius": 0.6, "center": [0, 0.8, 0], "enabled": False},
            {"type": "Animator", "controller": "Passenger"},
            {"type": "Passenger", "animator": ".", "collider": ".", "fx": "FX"},
        ], [person_prefab(shirt, legs),
            obj("FX", [{"type": "ParticleEffect", "rate": 0, "burst": 10, "lifetime": 0.6, "startSpeed": 2, "spread": 80,
                        "size": 0.2, "color": "#FFFFFF"}], position=[0, 1, 0])],
            tag="Passenger", active=False, scale=[0, 0, 0]))
    return obj("Passengers", children=passengers)


def make_monument():
    models = [obj("L%d" % i, [{"type": "MeshFilter", "mesh": "Monument%d" % i},
                              {"type": "MeshRenderer", "materials": monument_materials(i)}], active=(i == 0))
              for i in range(9)]
    return obj("Monument", [{"type": "CentralObject", "button": "/Canvas/MonumentButton",
                             "objects": ["Models/L%d" % i for i in range(9)]}], [obj("Models", children=models)])


def make_scenery():
    scenery = [
        # Far enough in every direction that the view, which looks down on the town, never
        # reaches its edge: beyond the town it fades into the fog with the countryside.
        prim("Ground", "box", "GrassDark", [0, -0.45, 50], [200, 0.7, 240]),
        prim("RoadLeft", "box", "Road", [-2.9, -0.06, 0], [1.8, 0.1, 2 * LOOP_Z + 2]),
        prim("RoadRight", "box", "Road", [2.9, -0.06, 0], [1.8, 0.1, 2 * LOOP_Z + 2]),
        prim("RoadTop", "box", "Road", [0, -0.06, LOOP_Z], [7.6, 0.1, 1.8]),
        prim("RoadBottom", "box", "Road", [0, -0.06, -LOOP_Z], [7.6, 0.1, 1.8]),
        prim("Median", "box", "Grass", [0, -0.065, 0], [4.0, 0.1, 2 * LOOP_Z - 2]),
        prim("Plaza", "cylinder", "Plaza", [0, -0.04, 0], [4.6, 0.1, 4.6]),
    ]
    for z in (-13.0, -7.0, 7.0, 13.0):
        scenery.append(mesh("Bed%d" % int(z + 20), ["Flower"], mesh="Flowers", position=[0, 0, z], scale=[1.0, 1.2, 1.6]))
        scenery.append(mesh("Hedge%d" % int(z + 20), ["Leaves"], mesh="Hedge", position=[0, 0, z + (1.6 if z > 0 else -1.6)]))
    for z in range(-16, 17, 8):
        for x in (-1.7, 1.7):
            scenery.append(mesh("Lamp%d_%d" % (z + 16, int(x > 0)), ["Metal", "Window"], mesh="Lamp", position=[x, 0, z + 4]))
    for z in range(-16, 17, 4):
        scenery.append(prim("LineL%d" % (z + 16), "box", "RoadLine", [-2.9, -0.005, z], [0.08, 0.02, 1.4]))
        scenery.append(prim("LineR%d" % (z + 16), "box", "RoadLine", [2.9, -0.005, z], [0.08, 0.02, 1.4]))
    for k, (x, z, s) in enumerate([(-15, -10, 1.2), (15, -6, 1.0), (-16, 6, 1.3), (16, 12, 1.1), (-14, 20, 1.0),
                                   (14, -20, 1.2), (-8, 23, 1.0), (9, 24, 1.3), (0, -24, 1.1)]):
        scenery.append(mesh("Tree%d" % k, ["Trunk", "Leaves" if k % 2 else "LeavesLight"], mesh="Tree" if k % 3 else "RoundTree",
                            position=[x, 0, z], scale=[s, s, s]))
    scenery.append(obj("Windmill", children=[
        mesh("Tower", ["Windmill", "Roof"], mesh="WindmillTower"),
        obj("Blades", [{"type": "Rotator", "speed": 60}], [mesh("Sails", ["Blade"], mesh="WindmillBlades")],
            position=[0, 3.6, -1.0])], position=[-15, 0, 24], rotation=[0, 160, 0]))
    return obj("Scenery", children=scenery)


def make_countryside():
    """Fields, woods and hills round the town and beyond its far end, where the top of the view
    fades into the distance instead of ending at the edge of the ground."""
    rng = [0.37, 0.81, 0.13, 0.59, 0.92, 0.28, 0.66, 0.05, 0.74, 0.45, 0.19, 0.87, 0.53, 0.31, 0.98, 0.09]
    things = [prim("Field%d" % k, "box", m, [x, -0.08, z], [w, 0.1, d], rotation=[0, r, 0], shadows=False)
              for k, (m, x, z, w, d, r) in enumerate([("Meadow", -26, 30, 16, 12, 8), ("Wheat", 24, 34, 14, 10, -6),
                                                      ("Grass", 30, 8, 10, 16, 3), ("Grass", -30, -4, 12, 14, -4),
                                                      ("Meadow", 2, 44, 22, 10, 2), ("Wheat", -12, 52, 12, 8, -10)])]
    for k, (x, z, s) in enumerate([(-20, 28, 1.4), (-23, 33, 1.1), (21, 26, 1.3), (26, 30, 1.0), (-6, 34, 1.2),
                                   (8, 36, 1.5), (17, 40, 1.2), (-16, 42, 1.3), (-30, 18, 1.2), (31, 20, 1.4),
                                   (-34, 40, 1.6), (36, 44, 1.5), (0, 52, 1.4), (-24, 56, 1.8), (24, 58, 1.7),
                                   (-19, -22, 1.2), (19, -24, 1.1), (-28, 4, 1.3), (29, -8, 1.2), (12, 60, 1.6)]):
        mesh_name = "Tree" if k % 3 else "RoundTree"
        things.append(mesh("Wood%d" % k, ["Trunk", "Leaves" if k % 2 else "LeavesLight"], mesh=mesh_name,
                           position=[x, 0, z], rotation=[0, int(rng[k % 16] * 360), 0], scale=[s, s * (0.9 + rng[(k + 5) % 16] * 0.4), s]))
    for k, (x, z, w, h) in enumerate([(-40, 70, 34, 9), (-8, 78, 40, 12), (28, 72, 36, 10), (58, 60, 30, 8),
                                      (-62, 56, 30, 8), (10, 96, 60, 16), (-44, 98, 50, 14)]):
        things.append(prim("Hill%d" % k, "sphere", "Mountain", [x, -h * 0.35, z], [w, h, w * 0.6]))
    return obj("Countryside", children=things)


def make_clouds():
    """A slow ring of clouds beyond the far end of the town, drifting across the top of the view."""
    return obj("Clouds", [{"type": "CloudContainer", "speed": 2}],
               [obj("Cloud%d" % k, [{"type": "Cloud"}], [mesh("Puff", ["Cloud"], mesh="Cloud", shadows=False)],
                    position=[math.cos(a) * 20, 4 + (k % 3) * 1.5, math.sin(a) * 12], scale=[2.4, 2.4, 2.4])
                for k, a in enumerate([i * math.pi / 4 for i in range(8)])], position=[0, 0, 52])


def make_global_stars():
    points = [(-6, -8), (6, -2), (-6, 4), (6, 10), (-6, 14), (6, -14)]
    return obj("Stars", [{"type": "StarsController", "starPrefab": "/Templates/Star", "isGlobal": True,
                          "globalPoints": ["GP%d" % i for i in range(len(points))]}],
               [obj("GP%d" % i, position=[x, 0, z]) for i, (x, z) in enumerate(points)], position=[0, 6, 0])


def make_templates():
    star = obj("Star", [
        {"type": "Rigidbody"},
        {"type": "SphereCollider", "radius": 1.0},
        {"type": "Star", "fx": "Sparkle"},
    ], [obj("Model", [{"type": "StarAnimation"}, {"type": "MeshFilter", "mesh": "Star"},
                      {"type": "MeshRenderer", "materials": ["StarGold"]}], scale=[1.9, 1.9, 1.9]),
        obj("Sparkle", [{"type": "ParticleEffect", "playOnAwake": True, "rate": 6, "lifetime": 0.8, "startSpeed": 0.6,
                         "spread": 180, "size": 0.2, "color": "#FFF6C8", "blend": "Additive", "shape": "Sphere",
                         "shapeSize": [1.2, 1.2, 1.2]}], active=False)],
        active=False)
    return obj("Templates", children=[star], active=True)


def make_town():
    return obj("Town", children=[
        make_scenery(),
        make_countryside(),
        make_lots(),
        make_paths(),
        make_units(),
        make_passengers(),
        obj("Newspaper", [{"type": "MeshFilter", "mesh": "Newspaper"}, {"type": "MeshRenderer", "materials": ["Paper"]}],
            [obj("FX", [{"type": "ParticleEffect", "playOnAwake": True, "rate": 20, "lifetime": 0.3, "startSpeed": 0.3,
                         "spread": 180, "size": 0.12, "color": "#FFFFFF"}], active=False)], scale=[0, 0, 0]),
        obj("TaxiTimer", [label("", 1.2, "#FFFFFF", outline=0.12)], position=[0, 3.2, 0], scale=[0, 0, 0]),
        make_monument(),
        make_global_stars(),
    ])


# --- the interface, on a 1080 x 1920 reference canvas; positions from the canvas centre -------

# Moves an element anchored to an edge of the screen in by the device's safe-area inset there.
SAFE = {"type": "SafeArea"}


def top_rect(x, down, size):
    """A rectangle hanging from the top edge of the screen: its centre `down` units below it."""
    return rect(anchor_min=(0.5, 1), pos=(x, -down), size=size)


def make_hud():
    """Money and stars along the top, the money-per-second meter under them. The top corners
    beyond x = +-360 and the line under the meter (down to HUD_TOP) are left for a settings
    button and a one-line banner."""
    return [
        ui("Top", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), SAFE], [
            ui("MoneyPanel", [top_rect(-210, 100, (400, 120)), image("panel", "#00000055", hit=False)], [
                ui("Coin", [rect(pos=(-150, 0), size=(90, 90)), image("coin", hit=False)]),
                ui("Money", [rect(pos=(40, 0), size=(290, 100)), label("0", 64)]),
            ]),
            ui("StarsPanel", [top_rect(225, 100, (270, 120)), image("panel", "#00000055", hit=False)], [
                ui("StarIcon", [rect(pos=(-85, 0), size=(90, 90)), image("star", hit=False)], scale=[0.85, 0.85, 1]),
                ui("Stars", [rect(pos=(40, 0), size=(170, 100)), label("0", 64)]),
            ]),
            ui("Speed", [top_rect(0, 230, (10, 10)), label("", 1, outline=0)], active=False),
        ]),
        ui("SpeedMeter", [top_rect(0, 240, (460, 100)), SAFE, image("panel", "#2B1F4CCC", hit=False),
                          {"type": "MPSController", "speedBack": ".", "speedOutline": "Outline", "crown": "Crown",
                           "mpsText": "Text", "crownText": "Crown/Text", "crownTextBG": "Crown/TextBG",
                           "overlay": "/Canvas/Overlay"}], [
            ui("Outline", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(10, 10)), image("panelOutline", "#FFFFFF66", hit=False)]),
            ui("Text", [rect(pos=(0, 0), size=(420, 90)), label("0/sec", 56, "#FFFFFF")]),
            ui("Crown", [rect(pos=(-260, 10), size=(120, 110)), image("crown", hit=False)], [
                ui("TextBG", [rect(pos=(3, -53), size=(150, 50)), label("", 36, "#3A2A55", outline=0)]),
                ui("Text", [rect(pos=(0, -50), size=(150, 50)), label("", 36, "#FFF3B0")]),
            ], active=False),
        ]),
    ]


def make_lot_buttons():
    return ui("LotButtons", [rect(pos=(0, 0), size=(1080, 1920)),
                             {"type": "LotButtonLayout", "buttons": ["Lot%d" % i for i in range(LOTS)],
                              "avoid": ["/Canvas/MonumentButton", "/Canvas/VanButton", "/Canvas/Bottom"], "gap": 8}],
              [{"prefab": "LotButton", "name": "Lot%d" % i} for i in range(LOTS)])


def make_monument_button():
    # Placed at the monument's foot; its pivot above its top edge hangs it just below, clear of the monument.
    return ui("MonumentButton", [rect(pivot=(0.5, 1.6), size=(260, 150)), image("buttonMonument"), {"type": "Button"},
                                 {"type": "CentralObjectButton", "priceText": "Price", "descriptionText": "Percent",
                                  "percentBG": "PercentBG", "crown": "Image/Crown", "image": "Image"}], [
        ui("Image", [rect(pos=(-70, 10), size=(100, 100)), image("panelRound", "#FFFFFF00", hit=False)], [
            ui("Crown", [rect(size=(100, 90)), image("crown", hit=False)]),
        ]),
        ui("PercentBG", [rect(pos=(43, 27), size=(150, 60)), label("", 44, "#3A2A55", outline=0)]),
        ui("Percent", [rect(pos=(40, 30), size=(150, 60)), label("", 44, "#FFF3B0")]),
        ui("Price", [rect(pos=(30, -40), size=(120, 50)), label("", 36)], [
            ui("StarIcon", [rect(pos=(-80, 0), size=(44, 44)), image("star", hit=False)]),
        ]),
    ])


def make_popups():
    return ui("Popups", [rect(size=(1080, 1920))], [
        ui(n, [rect(size=(300, 80)), label("", 54, "#B8FF7A")], active=False)
        for n in ["Lawnmower", "Postman", "Biker", "Taxi", "Van0", "Van1", "Van2"]])


def make_van_button():
    return ui("VanButton", [rect(anchor_min=(1, 0), pivot=(1, 0), pos=(-24, ROW_TOP + 10), size=(220, 200)), SAFE,
                            image("buttonVan"), {"type": "Button"},
                            {"type": "VanButton", "timeText": "Time", "icon": "Icon", "icons": ["van%d" % i for i in range(7)]}], [
        ui("Icon", [rect(pos=(0, 25), size=(150, 110)), image("van0", hit=False)]),
        ui("Time", [rect(pos=(0, -65), size=(200, 60)), label("", 44)]),
    ], scale=[0, 0, 1])


def make_button_row():
    """The unit buttons along the bottom edge, and the notice of new services above them."""
    return [
        ui("NewServices", [rect(anchor_min=(0.5, 0), pos=(0, ROW_TOP + 50), size=(600, 80)), SAFE,
                           label("New services!", 56, "#FFF3B0")],
           scale=[0, 0, 1]),
        ui("Bottom", [rect(anchor_min=(0, 0), anchor_max=(1, 0), pivot=(0.5, 0), pos=(0, 30), size=(0, 300)), SAFE], [
            ui("Row", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), {"type": "HorizontalLayoutGroup", "spacing": 12}], [
                unit_button("LawnmowerButton", "iconLawnmower"),
                unit_button("PostmanButton", "iconPostman"),
                unit_button("BikerButton", "iconBiker"),
                unit_button("TaxiButton", "iconTaxi"),
            ]),
        ], scale=[0.9, 0.9, 1]),
    ]


def make_tips():
    return ui("Tips", [rect(size=(1080, 1920)), {"type": "TipsManager", "speedTip": "SpeedTip", "dialogTip": "Dialog",
                                                 "dialogText": "Dialog/Text"}], [
        ui("SpeedTip", [rect(pos=(0, -250), size=(620, 260)), image("tipSpeed", hit=False)], [
            ui("Text", [rect(pos=(0, -90), size=(600, 70)), label("Hold to speed up!", 48)]),
        ], active=False),
        ui("Dialog", [rect(pivot=(0.5, 0), size=(520, 200)), image("bubble", hit=False)], [
            ui("Text", [rect(pos=(0, 10), size=(480, 160)), label("", 38, "#3A2A55", outline=0)]),
        ], active=False, scale=[0, 0, 1]),
    ])


def make_overlay():
    """The monument level-up hand-over of the crown, over everything."""
    return ui("Overlay", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)),
                          {"type": "Overlay", "background": "Back", "overlay": "Panel", "crownPoint": "CrownPoint",
                           "shine": ["Panel/Shine0", "Panel/Shine1"]}], [
        ui("Back", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), image("", "#1A1030AA", hit=False)], active=False),
        ui("Panel", [rect(pos=(0, 200), size=(700, 700))], [
            ui("Shine0", [rect(size=(700, 700)), image("shine", "#FFF3B080", hit=False)]),
            ui("Shine1", [rect(size=(560, 560)), image("shine", "#FFFFFF60", hit=False)]),
            ui("Title", [rect(pos=(0, -300), size=(700, 90)), label("Monument upgraded!", 60, "#FFF3B0")]),
        ], scale=[0, 0, 1]),
        ui("CrownPoint", [rect(pos=(0, 200), size=(10, 10))]),
    ])


def make_hand():
    return ui("Hand", [rect(size=(160, 160)), image("handUp", hit=False), {"type": "AudioSource", "clip": "tap"},
                       {"type": "GamePlayHand", "isCreative": False, "handUp": "handUp", "handDown": "handDown"}])


def make_save_notice():
    """A red band under the speed meter, shown only while saves fail to reach the disk; its
    SaveNotice writes the reason in."""
    return ui("SaveNotice", [rect(size=(1080, 1920)), {"type": "SaveNotice", "panel": "Panel", "text": "Panel/Text"}], [
        ui("Panel", [rect(pos=(0, 600), size=(1000, 100)), image("panel", "#B3261EE6", hit=False)], [
            ui("Text", [rect(size=(960, 84)), label("Not saved", 40)]),
        ]),
    ])


def make_settings():
    """The gear in the top-right corner, and the settings panel it opens over the town: Sound,
    Music, Haptics and Battery saver switches, and the save's export and import (hidden where the platform
    has no way to hand a code over), with the undo of an import under them (shown only while a
    save from before an import is kept). The shade covers the whole canvas, so the town below
    sees no pointer while the panel is open; a tap on it, or on the close button, closes it."""
    ink = "#3A2A55"

    top = (0.5, 1)

    def switch_row(name, y, text=None):
        return ui(name + "Row", [rect(anchor_min=top, pos=(0, y), size=(620, 110))], [
            ui("Label", [rect(pos=(-120, 0), size=(360, 90)), label(text or name, 56, ink, align="Left", outline=0)]),
            ui("Switch", [rect(pos=(190, 0), size=(210, 120)), image("panel", "#6DD16A"), {"type": "Button"},
                          {"type": "ToggleSwitch", "track": ".", "knob": "Knob", "onColor": "#6DD16A",
                           "offColor": "#C3C5D0", "knobTravel": 45}], [
                ui("Knob", [rect(pos=(45, 0), size=(100, 100)), image("panelRound", hit=False)]),
            ]),
        ])

    def wide_button(name, text, sprite, y):
        return ui(name, [rect(anchor_min=top, pos=(0, y), size=(560, 130)), image(sprite), {"type": "Button"}], [
            ui("Text", [rect(pos=(0, 4), size=(520, 100)), label(text, 52)]),
        ])

    # Laid out from the card's top edge; without the undo button the card ends under the import
    # button, without the export and import ones too under the switches (its compact height), and
    # stays centred, its centre 40 above the screen's.
    card = ui("Card", [rect(pivot=top, pos=(0, 690), size=(760, 1300)), image("panel", "#FFF6E4")], [
        ui("Title", [rect(anchor_min=top, pos=(0, -100), size=(560, 110)), label("Settings", 76, ink, outline=0)]),
        ui("Close", [rect(anchor_min=top, pos=(330, -50), size=(120, 120)), image("close"), {"type": "Button"}]),
        switch_row("Sound", -250),
        switch_row("Music", -390),
        switch_row("Haptics", -530),
        switch_row("BatterySaver", -670, "Battery saver"),
        wide_button("Export", "Export save", "buttonGreen", -840),
        wide_button("Import", "Import save", "buttonQuestion", -995),
        wide_button("Undo", "Undo import", "buttonVan", -1150),
    ])
    panel = ui("Panel", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))], [
        ui("Shade", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), image("", "#1A1030B0"), {"type": "Button"}]),
        card,
    ], active=False)
    # In the top-right corner the HUD leaves free (beyond x = 360 on the narrowest screens), level
    # with the counters, inside the safe area; 120 across, a fingertip's 44 CSS px on a 360 px phone.
    gear = ui("Gear", [rect(anchor_min=(1, 1), pivot=(1, 1), pos=(-4, -40), size=(120, 120)), SAFE, image("gear"),
                       {"type": "Button"}])
    card_path = "Panel/Card/"
    return ui("Settings", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)),
                           {"type": "SettingsPanel", "gearButton": "Gear", "panel": "Panel", "card": "Panel/Card", "compactHeight": 800,
                            "withoutUndoHeight": 1140,
                            "shade": "Panel/Shade", "closeButton": card_path + "Close",
                            "soundSwitch": card_path + "SoundRow/Switch", "musicSwitch": card_path + "MusicRow/Switch",
                            "hapticsSwitch": card_path + "HapticsRow/Switch",
                            "batterySaverSwitch": card_path + "BatterySaverRow/Switch", "exportButton": card_path + "Export",
                            "importButton": card_path + "Import", "undoButton": card_path + "Undo"}], [gear, panel])


def make_away_panel():
    """The "While you were away" panel, over the town (and the settings panel) while money from
    time away waits: the time away, the money, the stars (when any), and "Collect", the only way out. The shade covers
    the whole canvas, so the town below sees no pointer while it is open."""
    ink = "#3A2A55"
    top = (0.5, 1)
    card = ui("Card", [rect(pos=(0, 40), size=(820, 900)), image("panel", "#FFF6E4")], [
        ui("Title", [rect(anchor_min=top, pos=(0, -110), size=(740, 110)), label("While you were away", 66, ink, outline=0)]),
        ui("Time", [rect(anchor_min=top, pos=(0, -230), size=(700, 80)), label("8 h", 64, ink, outline=0)]),
        ui("Earned", [rect(anchor_min=top, pos=(0, -340), size=(700, 70)), label("your town earned", 46, "#6B5A86", outline=0)]),
        ui("Money", [rect(anchor_min=top, pos=(0, -470), size=(740, 150)), image("panel", "#FFE9A8", hit=False)], [
            ui("Coin", [rect(pos=(-250, 0), size=(110, 110)), image("coin", hit=False)]),
            ui("Text", [rect(pos=(60, 0), size=(480, 130)), label("0", 96, "#8A5A00", outline=0)]),
        ]),
        ui("Stars", [rect(anchor_min=top, pos=(0, -588), size=(700, 64)), label("+ 0 stars", 46, "#8A5A00", outline=0)]),
        ui("Collect", [rect(anchor_min=top, pos=(0, -735), size=(560, 150)), image("buttonGreen"), {"type": "Button"}], [
            ui("Text", [rect(pos=(0, 4), size=(520, 110)), label("Collect", 64)]),
        ]),
    ])
    panel = ui("Panel", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))], [
        ui("Shade", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), image("", "#1A1030B0")]),
        card,
    ], active=False)
    return ui("AwayPanel", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)),
                            {"type": "AwayPanel", "panel": "Panel", "card": "Panel/Card", "timeText": "Panel/Card/Time",
                             "moneyText": "Panel/Card/Money/Text", "starsText": "Panel/Card/Stars", "collectButton": "Panel/Card/Collect",
                             "settings": "/Canvas/Settings"}], [panel])


def make_next_town():
    """The town's badge on the HUD, right of the meter ("Town 2"; hidden in the first town), the
    offer of the next town above the unit row (hidden until the town is finished), and the card a
    tap on it opens over the town: what founding does, "Found" and "Not yet". The shade covers the
    whole canvas, so nothing below sees the pointer while the card is open."""
    ink = "#3A2A55"
    top = (0.5, 1)
    badge = ui("TownBadge", [top_rect(360, 240, (220, 84)), SAFE, image("panel", "#2B1F4CCC", hit=False)], [
        ui("Text", [rect(size=(200, 70)), label("Town 2", 44, "#FFF3B0")]),
    ], active=False)
    offer = ui("Offer", [rect(anchor_min=(0.5, 0), pos=(0, ROW_TOP + 300), size=(540, 170)), SAFE, image("buttonGreen"),
                         {"type": "Button"}], [
        ui("Text", [rect(pos=(0, 26), size=(500, 80)), label("Found a new town", 54)]),
        ui("Bonus", [rect(pos=(0, -38), size=(500, 56)), label("", 40, "#FFF3B0")]),
    ], active=False)

    def wide_button(name, text, sprite, y):
        return ui(name, [rect(anchor_min=(0.5, 0), pos=(0, y), size=(560, 130)), image(sprite), {"type": "Button"}], [
            ui("Text", [rect(pos=(0, 4), size=(520, 100)), label(text, 52)]),
        ])

    card = ui("Card", [rect(pos=(0, 40), size=(760, 860)), image("panel", "#FFF6E4")], [
        ui("Title", [rect(anchor_min=top, pos=(0, -100), size=(660, 110)), label("Found town 2?", 70, ink, outline=0)]),
        ui("Body", [rect(pos=(0, 75), size=(640, 310)), label("", 44, ink, outline=0)]),
        wide_button("Found", "Found it", "buttonGreen", 230),
        wide_button("Cancel", "Not yet", "buttonVan", 85),
    ])
    panel = ui("Panel", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))], [
        ui("Shade", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)), image("", "#1A1030B0"), {"type": "Button"}]),
        card,
    ], active=False)
    return ui("NextTown", [rect(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0)),
                           {"type": "NextTownOffer", "offerButton": "Offer", "offerBonusText": "Offer/Bonus",
                            "panel": "Panel", "card": "Panel/Card", "titleText": "Panel/Card/Title",
                            "bodyText": "Panel/Card/Body", "foundButton": "Panel/Card/Found",
                            "cancelButton": "Panel/Card/Cancel", "shade": "Panel/Shade", "townBadge": "TownBadge",
                            "townText": "TownBadge/Text"}], [badge, offer, panel])


def make_canvas():
    """The interface; children later in the list draw over earlier ones."""
    children = (make_hud() + [make_lot_buttons(), make_monument_button(), make_popups(), make_van_button()] +
                make_button_row() + [make_tips(), make_overlay(), make_next_town(), make_settings(), make_away_panel(), make_hand(),
                                     make_save_notice()])
    return obj("Canvas", [{"type": "RectTransform"}, {"type": "Canvas", "referenceResolution": [1080, 1920],
                                                       "matchWidthOrHeight": 0.5},
                          {"type": "UIManager", "moneyCounter": "Top/MoneyPanel/Money", "starsCounter": "Top/StarsPanel/Stars",
                           "speedText": "Top/Speed", "mainCamera": "/MainCamera", "mainCanvas": ".",
                           "starsRect": "Top/StarsPanel", "starsIcon": "Top/StarsPanel/StarIcon",
                           "buttonsLayout": "Bottom/Row"}], children, layer=UI)


# --- the towns' looks ----------------------------------------------------------------------------

# Each town wears a season, on the same layout: town n the look (n - 1) mod len(LOOKS). A look
# recolours some of the library's materials and may set the light and air of the frame; the
# first (summer) changes nothing, so the first town is the town as the library draws it, in the
# renderer's own daylight. Colours of the air are display values, as the library's.
LOOKS = [
    ("Summer", {}, None),
    ("Autumn", {
        "Grass": "#A9B85E", "GrassDark": "#8E9B4A", "Meadow": "#C9B160", "Wheat": "#D9A44E",
        "Leaves": "#D9692E", "LeavesLight": "#F0A830", "Mountain": "#B59A6A", "Roof": "#A8452F",
        "Flower": "#E0783A", "FlowerYellow": "#F2C14E", "Backdrop": "#F2D8B8",
    }, {
        "toSun": [-0.6, 0.55, -0.35], "sunColor": "#FFD29E", "skyAmbient": "#9E8F85", "groundAmbient": "#806B57",
        "skyTop": "#8CADD9", "skyHorizon": "#FFD6A8", "skyBottom": "#D9C7B3", "fogColor": "#F2D9BD",
        "fogStart": 40, "fogEnd": 130, "fogStrength": 0.6,
    }),
    ("Winter", {
        "Grass": "#D2DCE5", "GrassDark": "#BFCCD8", "Meadow": "#DAE3EB", "Wheat": "#CBD6E0",
        "Leaves": "#2F6B4F", "LeavesLight": "#CFDCE7", "Mountain": "#D5DEE9", "Roof": "#B8433A",
        "Flower": "#A9BCD0", "FlowerYellow": "#CBD6E0", "Water": "#9CCBE0", "Backdrop": "#D3E1EE",
    }, {
        "toSun": [-0.35, 0.6, -0.5], "sunColor": "#D3DAEA", "skyAmbient": "#97A7C2", "groundAmbient": "#868C9C",
        "skyTop": "#9EBDE0", "skyHorizon": "#E6EDF7", "skyBottom": "#D1E0F2", "fogColor": "#E1E9F4",
        "fogStart": 40, "fogEnd": 130, "fogStrength": 0.6,
    }),
    ("Spring", {
        "Grass": "#9BDB74", "GrassDark": "#7CC760", "Meadow": "#B8E58C", "Wheat": "#C9E08A",
        "Leaves": "#F4A9C4", "LeavesLight": "#FFD1E0", "Mountain": "#A8D8A8", "Flower": "#FF9FCB",
        "FlowerYellow": "#FFE57A", "Backdrop": "#C9EEFA",
    }, {
        "toSun": [-0.4, 0.85, -0.35], "sunColor": "#F5F0DB", "skyAmbient": "#99A8BD", "groundAmbient": "#757566",
        "skyTop": "#80BDF7", "skyHorizon": "#EDF5F2", "skyBottom": "#BDDEF7", "fogColor": "#D9EDFA",
        "fogStart": 50, "fogEnd": 150, "fogStrength": 0.5,
    }),
]


def make_looks():
    """The looks, one object each, and the chooser that applies the town's in its creation hook
    (after the game's save manager, which reads the town's number)."""
    looks = []
    for name, colours, air in LOOKS:
        look = {"type": "TownLook", "lookName": name, "materials": list(colours), "colors": list(colours.values())}
        if air:
            look["hasAtmosphere"] = True
            look.update(air)
        looks.append(obj(name, [look]))
    return obj("Looks", [{"type": "TownLooks", "looks": [name for name, _, _ in LOOKS]}], looks)


# --- the scene's roots ------------------------------------------------------------------------

def make_controllers():
    return [
        obj("Game", [{"type": "SaveManager"},
                     {"type": "GameManager", "saveManager": ".", "backgroundForceFX": "/ForceFX"}]),
        make_looks(),
        obj("Map", [{"type": "MapController", "segments": ["/Town/Lots/Lot%d" % i for i in range(LOTS)],
                     "passengers": ["/Town/Passengers/P0", "/Town/Passengers/P1"],
                     "buttons": ["/Canvas/LotButtons/Lot%d" % i for i in range(LOTS)]}]),
        obj("Units", [{"type": "UnitController", "chain": ["/Town/Units/Lawnmower", "/Town/Units/Postman",
                                                           "/Town/Units/Biker", "/Town/Units/Taxi"],
                       "van": "/Town/Units/Van", "zoomCamera": "/Cameras/Zoom", "zoomPoint": "/Cameras/ZoomPoint"},
                      {"type": "UnitPanel",
                       "buttons": ["/Canvas/Bottom/Row/LawnmowerButton", "/Canvas/Bottom/Row/PostmanButton",
                                   "/Canvas/Bottom/Row/BikerButton", "/Canvas/Bottom/Row/TaxiButton"],
                       "vanButton": "/Canvas/VanButton", "layout": "/Canvas/Bottom/Row", "newServicesText": "/Canvas/NewServices",
                       "panel": "/Canvas/Bottom"}]),
    ]


def make_cameras():
    return [
        obj("MainCamera", [{"type": "Camera", "isMain": True, "fieldOfView": 60, "nearClip": 1, "farClip": 250}],
            position=CAMERA_NARROW[0], rotation=CAMERA_NARROW[1]),
        obj("Cameras", [{"type": "CameraController", "cam": "/MainCamera", "virtualCamera": "Main", "backPlane": "/Backdrop",
                         "horizontalFovLongScreen": FOV_LONG_SCREEN, "horizontalFovWideScreen": FOV_WIDE_SCREEN,
                         "widePosition": CAMERA_WIDE[0], "wideRotation": CAMERA_WIDE[1],
                         "narrowPosition": CAMERA_NARROW[0], "narrowRotation": CAMERA_NARROW[1]}], [
            obj("Main", [{"type": "VirtualCamera", "priority": 10, "fieldOfView": 60}], position=CAMERA_NARROW[0],
                rotation=CAMERA_NARROW[1]),
            obj("ZoomPoint"),
            obj("Zoom", [{"type": "VirtualCamera", "priority": 9, "fieldOfView": 38, "follow": "/Cameras/ZoomPoint",
                          "lookAt": "/Cameras/ZoomPoint", "followOffset": [0, 9, -10]}]),
        ]),
    ]


def make_backdrop():
    return obj("Backdrop", children=[prim("Sky", "plane", "Backdrop", [0, 0, 0], [10, 1, 10], shadows=False)],
               position=[0, -30, 70], rotation=[-38, 0, 0])


def make_force_fx():
    """The streaks across the whole view while the boost is held."""
    return obj("ForceFX", [{"type": "ParticleEffect", "rate": 60, "lifetime": 0.5, "startSpeed": 30, "spread": 8, "size": 0.25,
                            "color": "#FFFFFFAA", "shape": "Box", "shapeSize": [40, 1, 40], "blend": "Additive"}],
               position=[0, 20, 40], rotation=[-128, 0, 0])


def make_away():
    """The idle loop's controller: what the town earned while away, waiting to be collected. Last
    in the scene, so its first frame tick comes after every start hook of the town's load."""
    return obj("Away", [{"type": "AwayController"}])


def make_library():
    return {"materials": make_materials(), "meshes": make_meshes()}


def make_scene():
    return {
        "libraries": [LIBRARY_FILE],
        "prefabs": make_prefabs(),
        "objects": make_controllers() + make_cameras() +
                   [make_backdrop(), make_force_fx(), make_templates(), make_town(), make_clouds(), make_canvas(),
                    make_away()],
    }


# --- writing ----------------------------------------------------------------------------------

WIDTH = 120


def encode(value, indent=0):
    """JSON with one line per value that fits in WIDTH columns (so every number array is one
    line), and one line per member or element otherwise."""
    flat = json.dumps(value, separators=(", ", ": "))
    if not isinstance(value, (dict, list)) or not value or indent + len(flat) <= WIDTH:
        return flat
    if isinstance(value, list) and all(not isinstance(v, (dict, list)) for v in value):
        return flat
    inner = " " * (indent + 1)
    if isinstance(value, dict) and all(not isinstance(v, dict) and not (isinstance(v, list) and any(
            isinstance(e, (dict, list)) for e in v)) for v in value.values()):
        # A flat record (a component's fields): its members packed into lines of WIDTH.
        lines, line = [], "{"
        for k, v in value.items():
            member = json.dumps(k) + ": " + json.dumps(v, separators=(", ", ": "))
            if len(line) > 1 and indent + len(line) + len(member) + 2 > WIDTH:
                lines.append(line + ",")
                line = inner
            elif len(line) > 1:
                line += ", "
            line += member
        return "\n".join(lines + [line + "}"])
    if isinstance(value, list):
        items = [inner + encode(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"
    items = []
    for k, v in value.items():
        items.append(inner + json.dumps(k) + ": " + encode(v, indent + 1))
    return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"


def outputs():
    """Each file the tool writes, by its path under the asset folder, with its text."""
    return {SCENE_FILE: encode(make_scene()) + "\n", LIBRARY_FILE: encode(make_library()) + "\n"}


def main():
    parser = argparse.ArgumentParser(description="Writes the town scene and its library of meshes and materials.")
    parser.add_argument("--out", default=ASSETS, help="the asset folder to write into (default: the source tree's)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail when the files under --out differ from what would be written")
    args = parser.parse_args()
    stale = []
    for name, text in outputs().items():
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path) as f:
                    current = f.read()
            except OSError:
                current = None
            if current != text:
                stale.append(name)
                if current is not None:
                    diff = difflib.unified_diff(current.splitlines(), text.splitlines(), name, "generated", n=1, lineterm="")
                    for line in list(diff)[:40]:
                        print(line)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        print("wrote", os.path.relpath(path))
    if stale:
        print("town_scene: out of date: %s (run python3 tools/town_scene.py and commit the result)" % ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
