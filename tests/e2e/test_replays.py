"""Edits a new user makes on the sample meshes: the cow's detail onto the lion's ear, where the lion's map
folds. Each lasso is the default 30-pixel ring, the placement a press and a 12-pixel drag, the paint one
60-pixel drag along the placement's row; the seam closes and Enter commits."""

import unittest

from edit_road import COW, LION, TARGET_REPORT, Road, load_pair
from morvane_driver import Session

COUNTS = r"^vertices: (\d+), faces: (\d+)$"
PLACE = (1300, 284)  # the lion's ear in the default 1600 x 800 window


@unittest.skipUnless(COW and LION, "data/meshes not fetched (tools/fetch-data.sh)")
class EarReplays(unittest.TestCase):
    def edit(self, lasso):
        with Session() as app:
            road = Road(app, self)
            load_pair(app)
            x, y = lasso
            start = app.line_count()
            app.drag([(x, y), (x + 12, y), (x, y + 12), (x - 12, y), (x, y - 12), (x + 12, y)])
            app.wait_for_line(r"^\[ParamSrc \| ", start=start)
            self.assertEqual(road.since(start)[-3:-1], ["succeed!", "succeed!"], app.output_report())
            start = app.line_count()
            app.key("space")
            app.wait_for_line(r"^Start MeshSrc::render_paramedPatch_mask\.\.\.done", start=start)

            start = app.line_count()
            app.drag([PLACE, (PLACE[0] + 12, PLACE[1])])
            self.assertEqual(road.wait_reports(start, TARGET_REPORT)[-1], "succeed!", app.output_report())
            road.to_paint()

            px, py = PLACE[0] + 12, PLACE[1]
            results, _ = road.paint([(px - 30, py), (px + 30, py)], steps=6)
            self.assertTrue(results, app.output_report())
            self.assertEqual(results[-1], "succeed!", app.output_report())
            self.assertFalse([l for l in app.stdout_lines() if l.startswith("Stitch: ")], app.output_report())

            start = app.line_count()
            app.key("Return")
            match = app.wait_for_line(COUNTS, start=start)
            vertices, faces = (int(n) for n in match.groups())
            self.assertGreater(vertices, 8000)
            self.assertGreater(faces, 16000)
            self.assertFalse([l for l in app.stderr_lines() if l.startswith("Commit: ")], app.output_report())

    def test_the_flank_onto_the_ear(self):
        self.edit((352, 400))

    def test_the_back_onto_the_ear(self):
        self.edit((228, 356))

    def test_the_shoulder_onto_the_ear(self):
        self.edit((476, 356))


if __name__ == "__main__":
    unittest.main()
