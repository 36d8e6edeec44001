"""The whole road of one edit in the real program: the cow's detail moved onto the lion's head (a copy
of it scaled and shifted far from the frame the program works in), painted, the nine parameter-space
views, Enter, a second Enter, S; then a second edit on the committed mesh, Enter and S again. Each saved
file is read back and checked as a mesh and against the mesh it was made on."""

import math
import os
import re
import unittest

from edit_road import COW, LION, TARGET_CENTRE, TARGET_REPORT, Road, load_pair
from morvane_driver import Session

# The lion's head as the user's file holds it: far from the unit box around the origin.
SCALE = 37.5
SHIFT = (120.0, -40.0, 15.0)

COUNTS = r"^vertices: (\d+), faces: (\d+)$"
NOTHING_PAINTED = "Nothing to commit: nothing is painted yet; drag over either patch to paint the part to keep."
NOTHING_PLACED = ("Nothing to commit: nothing is painted yet; pick the place on the target, then Space goes on to "
                  "painting.")

COLOR_SRC = (230, 204, 153)
COLOR_TGT = (153, 230, 204)
COLOR_STITCH = (230, 51, 179)
PAINT = (255, 191, 0)
ERASE = (0, 64, 128)


def read_off(path):
    """(points, faces) of an ASCII OFF file; faces as tuples of vertex indices."""
    with open(path) as f:
        words = f.read().split()
    if words[0] != "OFF":
        raise ValueError("%s is not an OFF file: %r" % (path, words[:3]))
    nv, nf = int(words[1]), int(words[2])
    at = 4
    points = []
    for _ in range(nv):
        points.append(tuple(float(w) for w in words[at:at + 3]))
        at += 3
    faces = []
    for _ in range(nf):
        n = int(words[at])
        faces.append(tuple(int(w) for w in words[at + 1:at + 1 + n]))
        at += 1 + n
    return points, faces


def write_off(points, faces):
    lines = ["OFF", "%d %d 0" % (len(points), len(faces))]
    lines += ["%.9g %.9g %.9g" % p for p in points]
    lines += ["%d %s" % (len(f), " ".join(str(i) for i in f)) for f in faces]
    return ("\n".join(lines) + "\n").encode()


def box(points):
    return [(min(p[c] for p in points), max(p[c] for p in points)) for c in range(3)]


class Nearest:
    """Nearest-point queries over a fixed point set through a uniform grid of cells of side h."""

    def __init__(self, points, h):
        self.h = h
        self.cells = {}
        for p in points:
            self.cells.setdefault(self.key(p), []).append(p)

    def key(self, p):
        return tuple(int(math.floor(c / self.h)) for c in p)

    def distance(self, p, rings=2):
        """The distance to the nearest point within `rings` cells; inf when there is none."""
        kx, ky, kz = self.key(p)
        best = math.inf
        for dx in range(-rings, rings + 1):
            for dy in range(-rings, rings + 1):
                for dz in range(-rings, rings + 1):
                    for q in self.cells.get((kx + dx, ky + dy, kz + dz), ()):
                        best = min(best, math.dist(p, q))
        return best


def mesh_faults(points, faces):
    """What is wrong with a mesh as a surface (an empty list when nothing)."""
    faults = []
    bad = [p for p in points if not all(math.isfinite(c) for c in p)]
    if bad:
        faults.append("%d points not finite" % len(bad))
    used = set()
    directed = {}
    undirected = {}
    for f in faces:
        if len(f) != 3 or len(set(f)) != 3 or not all(0 <= i < len(points) for i in f):
            faults.append("face %r" % (f,))
            continue
        used.update(f)
        for a, b in ((f[0], f[1]), (f[1], f[2]), (f[2], f[0])):
            directed[(a, b)] = directed.get((a, b), 0) + 1
            e = (min(a, b), max(a, b))
            undirected[e] = undirected.get(e, 0) + 1
    unused = len(points) - len(used)
    if unused:
        faults.append("%d vertices in no face" % unused)
    crowded = [e for e, n in undirected.items() if n > 2]
    if crowded:
        faults.append("%d edges with more than two faces, e.g. %r" % (len(crowded), crowded[:3]))
    # Two faces on an edge that run it the same way disagree about their orientation.
    flipped = [e for e, n in directed.items() if n > 1]
    if flipped:
        faults.append("%d edges whose faces disagree in orientation, e.g. %r" % (len(flipped), flipped[:3]))
    return faults


def border_and_parts(faces):
    """(the number of border edges, of border loops, of connected pieces) of a triangle list."""
    parent = {}

    def find(a):
        while parent.setdefault(a, a) != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a

    def join(a, b):
        parent[find(a)] = find(b)

    use = {}
    for f in faces:
        for a, b in ((f[0], f[1]), (f[1], f[2]), (f[2], f[0])):
            e = (min(a, b), max(a, b))
            use[e] = use.get(e, 0) + 1
            join(a, b)
    parts = len({find(v) for f in faces for v in f})
    border = [e for e, n in use.items() if n == 1]
    parent.clear()
    for a, b in border:
        join(a, b)
    loops = len({find(v) for e in border for v in e})
    return len(border), loops, parts


class CommitTest(unittest.TestCase):

    def test_the_mesh_checks_find_each_fault(self):
        # The checker itself on small fixtures: a sound pair of triangles, then one fault each.
        square = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1)]
        cases = [  # name, points, faces, a word of each fault expected in order
            ("sound", 4, [(0, 1, 2), (0, 2, 3)], []),
            ("flipped", 4, [(0, 1, 2), (0, 3, 2)], ["orientation"]),
            ("unused vertex", 4, [(0, 1, 2)], ["in no face"]),
            ("three faces on an edge", 5, [(0, 1, 2), (1, 0, 3), (0, 1, 4)], ["more than two", "orientation"]),
            ("repeated corner", 4, [(0, 1, 2), (0, 2, 2), (0, 2, 3)], ["face"]),
        ]
        for name, n, faces, expected in cases:
            with self.subTest(name):
                faults = mesh_faults(square[:n], faces)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, word in zip(faults, expected):
                    self.assertIn(word, fault)
        self.assertIn("not finite", mesh_faults([(0, 0, math.nan), (1, 0, 0), (0, 1, 0)], [(0, 1, 2)])[0])
        # Border edges, loops and pieces: the square, then the square and a triangle apart.
        self.assertEqual(border_and_parts([(0, 1, 2), (0, 2, 3)]), (4, 1, 1))
        self.assertEqual(border_and_parts([(0, 1, 2), (0, 2, 3), (4, 5, 6)]), (7, 2, 2))

    @unittest.skipUnless(COW and LION, "the sample meshes are not fetched (tools/fetch-data.sh)")
    def test_whole_road(self):
        lion_points, lion_faces = read_off(LION)
        target_points = [tuple(SCALE * c + s for c, s in zip(p, SHIFT)) for p in lion_points]

        with Session(font=True, files={"lion-far.off": write_off(target_points, lion_faces)}) as app:
            road = Road(app, self)
            load_pair(app, os.path.join(app.workdir, "lion-far.off"))
            road.lasso_and_space()
            road.place()
            road.to_paint()
            app.key("Down", "Down")  # a disk of 0.06: the stroke stays inside both patches
            x, y = TARGET_CENTRE
            results, painted = road.paint([(x - 25, y - 10), (x + 25, y + 10)], steps=8, name="painted")
            self.assertEqual(results[-1], "succeed!", app.output_report())

            # Tab through the nine parameter-space views, then back to the two 3-D views. A view's first
            # frame can take a while (a height field's list), so each picture is taken once it has
            # left the previous one.
            views = {}
            last = painted
            for value in list(range(1, 10)) + [0]:
                start = app.line_count()
                app.key("Tab")
                app.wait_for_line(r"^paper_drawMode: %d$" % value, start=start)
                views[value] = last = road.shot_after(last, "view_%d" % value)
            self.check_views(views, painted)

            # Enter: the new target's counts; a second Enter, in the target mode with nothing placed,
            # commits nothing and says what comes first.
            start = app.line_count()
            app.key("Return")
            match = app.wait_for_line(COUNTS, start=start)
            n_vertices, n_faces = int(match.group(1)), int(match.group(2))
            start = app.line_count()
            app.key("Return", "Tab")
            app.wait_for_line(r"^paper_drawMode: 1$", start=start)
            self.assertEqual(road.since(start), [NOTHING_PLACED, "paper_drawMode: 1"])
            app.key(*["Tab"] * 9)
            app.wait_for_line(r"^paper_drawMode: 0$", start=start)

            saved = os.path.join(app.tmpdir, "edited.off")
            self.save(road, saved)

            # A second edit on the committed mesh: its pick, the painting mode (where Enter before a
            # stroke says to paint), a stroke, Enter, S.
            road.place()
            road.to_paint()
            start = app.line_count()
            app.key("Return")
            app.wait_for_line("^" + re.escape(NOTHING_PAINTED) + "$", start=start)
            results, _ = road.paint([(x - 20, y + 10), (x + 20, y + 10)], steps=8, name="painted_again")
            self.assertEqual(results[-1], "succeed!", app.output_report())
            start = app.line_count()
            app.key("Return")
            match = app.wait_for_line(COUNTS, start=start)
            second_counts = (int(match.group(1)), int(match.group(2)))
            saved_again = os.path.join(app.tmpdir, "edited-again.off")
            self.save(road, saved_again)
            self.assertTrue(app.running())
            self.assertFalse([l for l in app.stdout_lines() if "ERROR" in l], app.output_report())

            points, faces = read_off(saved)
            points_again, faces_again = read_off(saved_again)
        self.check_saved(points, faces, (n_vertices, n_faces), target_points, lion_faces)
        self.check_saved(points_again, faces_again, second_counts, points, lion_faces)

    def save(self, road, path):
        """S and the save dialog's answer; returns once the file is written. The dialog drops the keys
        sent while it is open, so the Tab whose line follows the write goes after the path is printed."""
        app = road.app
        app.answer_file(path)
        start = app.line_count()
        app.key("s")
        dialog = app.next_dialog()
        self.assertEqual((dialog.kind, dialog.title), ("save", "Save edited mesh"))
        app.wait_for_line("^" + re.escape("Save file: " + path) + "$", start=start)
        app.key("Tab")
        app.wait_for_line(r"^paper_drawMode: 1$", start=start)
        self.assertEqual(road.since(start), ["Save file: " + path, "paper_drawMode: 1"])
        app.key(*["Tab"] * 9)
        app.wait_for_line(r"^paper_drawMode: 0$", start=start)

    def check_saved(self, points, faces, counts, before, lion_faces):
        """A saved edit against the printed counts and the points of the mesh it was made on."""
        self.assertEqual((len(points), len(faces)), counts)
        self.assertEqual(mesh_faults(points, faces), [])
        # The seam is closed: the lion's border loop, border edges and single piece (a crack or a
        # floating band would add some).
        self.assertEqual(border_and_parts(faces), border_and_parts(lion_faces))

        # In the file's own frame: the box of the mesh before, grown or shrunk at most a little where
        # the patch lies.
        before_box = box(before)
        extent = max(hi - lo for lo, hi in before_box)
        for (lo, hi), (tlo, thi) in zip(box(points), before_box):
            self.assertLess(abs(lo - tlo), 0.05 * extent, (box(points), before_box))
            self.assertLess(abs(hi - thi), 0.05 * extent, (box(points), before_box))

        # The source's detail: points that are no point of the mesh before, gathered in one place on its
        # surface, where points of it are gone.
        eps = 1e-4 * extent
        old = Nearest(before, eps)
        new = [p for p in points if old.distance(p, rings=1) > eps]
        kept = Nearest(points, eps)
        gone = [p for p in before if kept.distance(p, rings=1) > eps]
        self.assertGreater(len(new), 30, (len(new), len(gone)))
        self.assertGreater(len(gone), 10, (len(new), len(gone)))
        spread = max(hi - lo for lo, hi in box(new))
        self.assertLess(spread, 0.5 * extent)
        centre_new = [sum(p[c] for p in new) / len(new) for c in range(3)]
        centre_gone = [sum(p[c] for p in gone) / len(gone) for c in range(3)]
        self.assertLess(math.dist(centre_new, centre_gone), 0.1 * extent)
        surface = Nearest(before, 0.02 * extent)
        far = [p for p in new if surface.distance(p) > 0.04 * extent]
        self.assertEqual(far, [], "points of the edit off the surface before")

    def check_views(self, views, painted):
        def count(value, rgb):
            return views[value].count_color(rgb, 3)

        def content(value):
            shot = views[value]
            return shot.count(lambda p: p != shot.pixel(0, 0))

        # 1, 2: each patch over the grid; 4, 5: the part of it the paint keeps, some but not all.
        self.assertGreater(count(1, COLOR_SRC), 2000)
        self.assertGreater(count(2, COLOR_TGT), 2000)
        self.assertTrue(0 < count(4, COLOR_SRC) < count(1, COLOR_SRC), (count(4, COLOR_SRC), count(1, COLOR_SRC)))
        self.assertTrue(0 < count(5, COLOR_TGT) < count(2, COLOR_TGT), (count(5, COLOR_TGT), count(2, COLOR_TGT)))
        # 3: the paint mask, paint and erase colours both.
        self.assertGreater(count(3, PAINT), 1000)
        self.assertGreater(count(3, ERASE), 1000)
        # 9: the stitch.
        self.assertGreater(count(9, COLOR_STITCH), 200)
        # 6 to 8: the three height fields, each a picture of its own.
        for value in (6, 7, 8):
            self.assertGreater(content(value), 20000, value)
        for a, b in ((5, 6), (6, 7), (7, 8), (6, 8)):
            self.assertGreater(views[a].diff_count(views[b], 8), 500, (a, b))
        # 0 again: the two 3-D views as before the walk.
        self.assertEqual(views[0].diff_count(painted, 8), 0)


if __name__ == "__main__":
    unittest.main()
