"""The target mode in the real program: a lasso on the cow, Space, then picks and drags on the lion's
head; the patch follows the pointer, Shift turns it, Ctrl scales it (also past the window's edge),
Backspace goes back to the source mode and Space comes back. A placement where the lion's face curves
too much for the patch is refused with its line, and Space waits for one that lies on the head."""

import re
import time
import unittest

from edit_road import COW, LION, STEP3, Road, centre_of, changed_pixels, load_pair
from morvane_driver import Session

# Window coordinates (y from the top) in the default 1600 x 800 window.
SOURCE_CENTRE = (400, 400)
TARGET_CENTRE = (1200, 400)
PARK = (790, 780)  # where the pointer waits while a picture is taken: the middle of the bottom edge
TARGET_VIEW = (800, 0, 800, 800)
MODE_LABEL = (0, 740, 800, 60)  # the mode's name at the lower left
UPDATE_REPORT = r"^\[ParamTgt \| compute_expmap:.*%, deform_gc:.*%, total:.*msec\]$"


@unittest.skipUnless(COW and LION, "the sample meshes are not fetched (tools/fetch-data.sh)")
class TargetModeTest(unittest.TestCase):

    def lines_since(self, app, start):
        return app.stdout_lines()[start:]

    def wait_updates(self, app, start, count, timeout=60):
        """Waits until `count` update reports follow line `start`; their result lines."""
        deadline = time.monotonic() + timeout
        while True:
            out = self.lines_since(app, start)
            reports = [i for i, l in enumerate(out) if re.match(UPDATE_REPORT, l)]
            if len(reports) >= count:
                return [out[i - 1] for i in reports]
            if time.monotonic() > deadline:
                self.fail("%d of %d updates\n%s" % (len(reports), count, app.output_report()))
            time.sleep(0.1)

    def lasso_and_space(self, app):
        start = app.line_count()
        x, y = SOURCE_CENTRE
        app.drag([(x, y), (x + 40, y), (x + 40, y + 40), (x, y + 40)], steps=3)
        app.wait_for_line(r"^\[ParamSrc \| ", start=start)
        self.assertEqual(self.lines_since(app, start)[-3:-1], ["succeed!", "succeed!"], app.output_report())
        start = app.line_count()
        app.key("space")
        app.wait_for_line(r"^Start MeshSrc::render_paramedPatch_mask\.\.\.done", start=start)

    def test_pick_drag_turn_scale_backspace_space(self):
        with Session(font=True) as app:
            load_pair(app)
            app.mouse_move(*PARK)
            source_mode = app.settled_screenshot("source_mode")

            # Space hands over: the mode's name changes, the source view is greyed instead of the target.
            self.lasso_and_space(app)
            app.mouse_move(*PARK)
            target_mode = app.settled_screenshot("target_mode")
            self.assertGreater(len(changed_pixels(source_mode, target_mode, MODE_LABEL)), 200)
            tx, ty, tw, th = TARGET_VIEW
            # The target view is no longer greyed: brighter everywhere on its background.
            self.assertGreater(target_mode.crop(tx + 5, 5, 50, 50).mean()[0], 250)
            self.assertLess(target_mode.crop(5, 5, 50, 50).mean()[0], 200)

            # A press on the lion: one update with the map, the fit and its result lines, in order.
            start = app.line_count()
            app.click(*TARGET_CENTRE)
            self.assertEqual(self.wait_updates(app, start, 1), ["succeed!"])
            out = self.lines_since(app, start)
            report = next(i for i, l in enumerate(out) if re.match(UPDATE_REPORT, l))
            self.assertEqual(out[report - 2:report], ["succeed!", "succeed!"], out)
            self.assertRegex(out[0], r"^\d+ faces, \d+ vertices, \d+ edges$")
            self.assertRegex(out[1], r"^\[MeshTgt::compute_expmap \| expmap_core:.*%, kdtree:.*%, total:.*msec\]$")
            self.assertTrue(any(l.startswith("Start CageGenMesh::deformed_step2_optimize_position") for l in out))
            app.mouse_move(*PARK)
            placed = app.settled_screenshot("placed")
            here = changed_pixels(target_mode, placed, TARGET_VIEW)
            self.assertGreater(len(here), 500)
            cx, cy = centre_of(here)
            self.assertLess(abs(cx - TARGET_CENTRE[0]), 60)
            self.assertLess(abs(cy - TARGET_CENTRE[1]), 60)

            # A drag to the right: the patch follows the pointer.
            start = app.line_count()
            x, y = TARGET_CENTRE
            app.drag([(x, y), (x + 80, y)], steps=4)
            self.wait_updates(app, start, 1)
            app.mouse_move(*PARK)
            time.sleep(0.3)
            moved = app.settled_screenshot("moved")
            there = changed_pixels(target_mode, moved, TARGET_VIEW)
            mx, my = centre_of(there)
            self.assertGreater(mx - cx, 40)
            self.assertLess(abs(my - cy), 40)

            # Shift turns the map about the picked point: the picture changes, the place does not.
            start = app.line_count()
            app.drag([(1300, 600), (1360, 600)], modifiers=("shift",), steps=3)
            self.assertIn("succeed!", self.wait_updates(app, start, 1), app.output_report())
            app.mouse_move(*PARK)
            turned = app.settled_screenshot("turned")
            self.assertGreater(len(changed_pixels(moved, turned, TARGET_VIEW)), 200)
            self.assertLess(abs(centre_of(changed_pixels(target_mode, turned, TARGET_VIEW))[0] - mx), 40)

            # Ctrl to the left enlarges the scale, so the patch covers less of the target; to the right
            # it grows again. Far past the right edge the scale stays positive and the fit succeeds.
            start = app.line_count()
            app.drag([(1400, 600), (1250, 600)], modifiers=("ctrl",), steps=3)
            self.wait_updates(app, start, 1)
            app.mouse_move(*PARK)
            smaller = app.settled_screenshot("smaller")
            self.assertLess(len(changed_pixels(target_mode, smaller, TARGET_VIEW)), 0.8 * len(there))
            start = app.line_count()
            app.drag([(1450, 600), (1590, 600)], modifiers=("ctrl",), steps=3)
            self.wait_updates(app, start, 1)
            app.mouse_move(*PARK)
            larger = app.settled_screenshot("larger")
            smaller_count = len(changed_pixels(target_mode, smaller, TARGET_VIEW))
            self.assertGreater(len(changed_pixels(target_mode, larger, TARGET_VIEW)), 1.2 * smaller_count)
            # One motion from x 1090 to past the right edge: without a stop at the edge the factor
            # 1 - 2 * 810 / 1600 would be negative. The scale stays positive and the patch grows (nearly
            # three times: four times, from x 1000, its map folds over the head's sides now and then,
            # as the drags before it leave the scale).
            start = app.line_count()
            app.drag([(1090, 600), (1900, 600)], modifiers=("ctrl",))
            results = self.wait_updates(app, start, 2)
            self.assertTrue(app.running())
            self.assertEqual(results[-1], "succeed!", app.output_report())
            app.mouse_move(*PARK)
            past = app.settled_screenshot("past_the_edge")
            self.assertGreater(len(changed_pixels(target_mode, past, TARGET_VIEW)),
                               1.2 * len(changed_pixels(target_mode, larger, TARGET_VIEW)))

            # Space renders the two textures and hands over to the painting mode.
            start = app.line_count()
            app.key("space")
            app.wait_for_line(r"^Start StateParamTgt::step3_render_paramed\.\.\.done!\(\d+msec\)$", start=start)

            # Backspace there: the source mode again, nothing of the patch left on the target.
            app.key("BackSpace")
            # A motion brings the source mode's lasso cursor to the parking place, as in the first picture.
            app.mouse_move(PARK[0] - 5, PARK[1])
            app.mouse_move(*PARK)
            back = app.settled_screenshot("backspace")
            self.assertLess(len(changed_pixels(source_mode, back, (0, 0, 1600, 800), tolerance=8)), 50)

            # Space without a patch stays; a new lasso and Space hand over again, and a pick places it.
            start = app.line_count()
            app.key("space")
            time.sleep(0.5)
            self.assertEqual(self.lines_since(app, start), [])
            self.lasso_and_space(app)
            start = app.line_count()
            app.click(*TARGET_CENTRE)
            self.assertEqual(self.wait_updates(app, start, 1), ["succeed!"])
            self.assertTrue(app.running())
            self.assertFalse([l for l in app.stdout_lines() if "ERROR" in l], app.output_report())


    def test_a_placement_off_the_head_is_refused_and_space_waits(self):
        with Session(font=True) as app:
            road = Road(app, self)
            road.load_pair()
            road.lasso_and_space()
            # Right of and below the head's centre the face is hollow under this patch: the patch
            # would stand off it.
            start = app.line_count()
            app.click(1220, 420)
            self.assertEqual(self.wait_updates(app, start, 1), ["failed."], app.output_report())
            out = self.lines_since(app, start)
            # No smaller patch lies there either: the line sends the user to another place, which works.
            self.assertTrue([l for l in out if re.match(
                r"^\d+ of \d+ placed vertices lie far off the target surface \(the target map folds or stops short "
                r"of the patch here\): a smaller patch does not lie on the target here either: pick another "
                r"place\.$", l)],
                app.output_report())
            self.assertEqual(out[-3:-1], ["failed.", "failed."], app.output_report())
            start = app.line_count()
            app.key("space")
            app.wait_for_line(r"^The last placement of the patch failed: place it again before painting\.$",
                              start=start)
            start = app.line_count()
            app.key("Return")
            app.wait_for_line(r"^Nothing to commit: ", start=start)
            time.sleep(0.5)
            self.assertEqual(self.lines_since(app, start),
                             ["Nothing to commit: nothing is painted yet and the last placement of the patch "
                              "failed; place it again, then Space goes on to painting."], app.output_report())

            # Left of the centre it lies on the head, and Space goes on to the painting mode.
            start = app.line_count()
            app.click(1160, 400)
            self.assertEqual(self.wait_updates(app, start, 1), ["succeed!"], app.output_report())
            start = app.line_count()
            app.key("space")
            app.wait_for_line(STEP3, start=start)
            self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main()
