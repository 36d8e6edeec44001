"""The source mode in the real program: a lasso stroke on the cow, the axis turn, the cage toggle, the Z
key's message boxes and Space, with as few program starts as the checks allow."""

import os
import re
import time
import unittest

from edit_road import COW, LION, load_pair
from morvane_driver import DriverError, Session

# Window coordinates (y from the top) in the default 1600 x 800 window: the left view's centre lies
# on the cow, the top-left corner on the background.
CENTRE = (400, 400)
BACKGROUND_POINT = (10, 10)
PARK = (700, 60)  # where the pointer waits while a picture is taken, away from the stroke
REJECTED = "Selection lasso should start from a surface point."


@unittest.skipUnless(COW and LION, "the sample meshes are not fetched (tools/fetch-data.sh)")
class SourceModeTest(unittest.TestCase):

    def lines_since(self, app, start):
        return app.stdout_lines()[start:]

    def box_after_key(self, app, key):
        """Presses key and answers the box it opens with OK. The program drops the key presses that
        come while a box is open, and a loaded machine may still have the last one open when the
        key goes: a press that opened nothing within a while is pressed again."""
        app.answer_ok()
        for attempt in range(3):
            app.key(key)
            try:
                return app.next_dialog(timeout=10.0)
            except DriverError:
                if attempt == 2:
                    raise

    def test_lasso_turn_cage_keys_and_space(self):
        with Session() as app:
            load_pair(app)
            app.mouse_move(*PARK)
            before = app.settled_screenshot("before")

            # Space with no patch says nothing; a press on the background says why it is refused.
            start = app.line_count()
            app.key("space")
            app.click(*BACKGROUND_POINT)
            app.wait_for_line("^" + re.escape(REJECTED) + "$", start=start)
            self.assertEqual(self.lines_since(app, start), [REJECTED])

            # A stroke on the cow: the map and cage lines, two results and the report.
            start = app.line_count()
            x, y = CENTRE
            app.drag([(x, y), (x + 30, y), (x + 30, y + 30), (x, y + 30)], steps=3)
            app.wait_for_line(r"^\[ParamSrc \| ", start=start)
            out = self.lines_since(app, start)
            report = next(i for i, l in enumerate(out) if l.startswith("[ParamSrc"))
            self.assertRegex(out[report], r"^\[ParamSrc \| calc_patch:.*%, interp_normal:.*%, "
                                          r"compute_expmap:.*%, make_gcmesh:.*%, total:.*msec\]$")
            self.assertEqual(out[report - 2:report], ["succeed!", "succeed!"], out)
            expmap = next(i for i, l in enumerate(out) if l.startswith("[MeshSrc::compute_expmap"))
            cage = next(i for i, l in enumerate(out) if l.startswith("Start CageGenMesh::original_step5"))
            self.assertLess(expmap, cage)
            self.assertLess(cage, report - 2)

            # The patch shows its texture where the stroke was; the rest of the picture is as before.
            app.mouse_move(*PARK)
            patch = app.settled_screenshot("patch")
            around = (x - 120, y - 120, 270, 270)
            self.assertGreater(patch.crop(*around).diff_count(before.crop(*around), tolerance=8), 300)
            w, h = patch.width, patch.height
            self.assertEqual(patch.crop(w // 2, 0, w - w // 2, h).diff_count(before.crop(w // 2, 0, w - w // 2, h)), 0)
            self.assertEqual(patch.crop(0, 0, 150, 150).diff_count(before.crop(0, 0, 150, 150)), 0)

            # '4' shows the cage around the patch.
            app.key("4")
            caged = app.settled_screenshot("cage")
            self.assertGreater(caged.crop(0, 0, w // 2, h).diff_count(patch.crop(0, 0, w // 2, h), tolerance=8), 100)
            app.key("4")

            # A Shift-drag turns the axis and rebuilds the cage: two more results, no report.
            start = app.line_count()
            app.drag([(300, 600), (360, 600)], modifiers=("shift",))
            app.wait_for_line(r"^succeed!$", start=start)
            deadline = time.monotonic() + 30
            while self.lines_since(app, start).count("succeed!") < 2 and time.monotonic() < deadline:
                time.sleep(0.1)
            out = self.lines_since(app, start)
            self.assertGreaterEqual(out.count("succeed!"), 2, out)
            self.assertFalse([l for l in out if l.startswith("[ParamSrc")], out)

            # Z twice: the Laplacian terms off, then on again, each said in an OK-only box.
            first = self.box_after_key(app, "z")
            second = self.box_after_key(app, "Z")
            self.assertEqual([first.text, second.text],
                             ["Laplacian optimization disabled", "Laplacian optimization enabled"])
            self.assertEqual([first.title, second.title], ["Morvane", "Morvane"])
            self.assertEqual([first.kind, second.kind], ["info", "info"])

            # Space with the patch: the cage's face data, coordinates in the cage, then the coverage of
            # the parameter square, and nothing more while there is no target mode to hand over to.
            start = app.line_count()
            app.key("space")
            app.wait_for_line(r"^Start MeshSrc::render_paramedPatch_mask\.\.\.", start=start)
            out = self.lines_since(app, start)
            self.assertEqual(len(out), 3, out)
            for line, step in zip(out, ["GCMesh::init_original", "MeshSrc::compute_gc_coord",
                                        "MeshSrc::render_paramedPatch_mask"]):
                self.assertRegex(line, r"^Start %s\.\.\.done!\(\d+msec\)$" % re.escape(step))
            self.assertTrue(app.running())
            self.assertFalse([l for l in app.stdout_lines() if "ERROR" in l], app.output_report())


    def test_lasso_radius_stops_at_10_and_300(self):
        def disk_width(a, b):
            """Width of the columns of the left view where two pictures differ (0 when none)."""
            cols = [x for x in range(a.width // 2)
                    if a.crop(x, 0, 1, a.height).diff_count(b.crop(x, 0, 1, b.height), tolerance=8)]
            return cols[-1] - cols[0] + 1 if cols else 0

        with Session() as app:
            load_pair(app)
            # From 30 px: 30 wheel steps up reach 300 and stop there; 30 down reach 10 and stop there.
            app.wheel(*CENTRE, clicks=30)
            largest = app.settled_screenshot("radius_300")
            app.wheel(*CENTRE, clicks=1)
            self.assertEqual(app.settled_screenshot().diff_count(largest), 0)
            app.wheel(*CENTRE, clicks=-30)
            smallest = app.settled_screenshot("radius_10")
            app.key("Down")
            self.assertEqual(app.settled_screenshot().diff_count(smallest), 0)
            self.assertLessEqual(abs(disk_width(largest, smallest) - 2 * 300), 6)
            # Up and Down step by 10 px as the wheel does.
            app.key("Up")
            app.key("Up")
            thirty = app.settled_screenshot("radius_30")
            self.assertLessEqual(abs(disk_width(thirty, smallest) - 2 * 30), 6)
            self.assertTrue(app.running())

if __name__ == "__main__":
    unittest.main()
