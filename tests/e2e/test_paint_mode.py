"""The painting mode in the real program: a lasso on the cow, Space, the patch placed on the lion's head,
Space; then the cursor circle, a paint stroke over each view, the loops and the moved patch, an erase
stroke, the four switches with their boxes, Space back to the target mode where a new placement re-runs
the paint steps, and Backspace to the source mode, all in one run."""

import re
import unittest

from edit_road import (COW, LION, MODE_LABEL, PAINT_REPORT, PARK, RESULT, SOURCE_CENTRE, SOURCE_VIEW,
                       STEP3, TARGET_CENTRE, TARGET_REPORT, TARGET_VIEW, Road, centre_of, changed_pixels,
                       label_width)
from morvane_driver import Session

LOOP_CYAN = (0, 255, 255)
NOTHING_KEPT = ("The paint keeps no face of the source patch: paint over more of the patch, or take a larger "
                "brush (Up).")
SWITCHES = [  # key, the text when it switches on, the text when it switches back
    ("z", "Without derivatives.", "With derivatives."),
    ("x", "Without ROI correction.", "With ROI correction."),
    ("c", "Membrane testing mode.", "Normal mode."),
    ("v", "Solution output enabled.", "Solution output disabled."),
]


def painted_x(shot):
    """The mean column of the paint colour (lit) over the target view."""
    x0, y0, w, h = TARGET_VIEW
    view = shot.crop(x0, y0, w, h)
    xs = [i % w for i, (r, g, b) in enumerate(view.pixels()) if r > 170 and 100 < g < 220 and b < 70]
    return x0 + sum(xs) / len(xs) if xs else float("nan")


def cyan_count(shot, region):
    return shot.crop(*region).count_color(LOOP_CYAN, 40)


@unittest.skipUnless(COW and LION, "the sample meshes are not fetched (tools/fetch-data.sh)")
class PaintModeTest(unittest.TestCase):

    def test_cursor_paint_erase_switches_space_and_backspace(self):
        with Session(font=True) as app:
            road = Road(app, self)
            road.load_pair()
            source_mode = road.shot("source_mode")
            road.lasso_and_space()
            road.place()
            placed = road.shot("placed")

            # Space: the painting mode's name replaces the target mode's, a shorter text; the patches
            # show the empty paint mask instead of the grid, and nothing runs until a stroke.
            start = app.line_count()
            road.to_paint()
            painting = road.shot("painting_mode")
            self.assertGreater(len(changed_pixels(placed, painting, MODE_LABEL)), 200)
            self.assertLess(label_width(painting), 0.7 * label_width(placed), app.output_report())
            self.assertGreater(len(changed_pixels(placed, painting, TARGET_VIEW)), 300)
            self.assertFalse([l for l in road.since(start) if re.match(PAINT_REPORT, l)])

            # A smaller disk (0.06 of the parameter square) keeps the strokes inside both patches.
            app.key("Down", "Down")

            # Passive motion over the placed patch: the cursor circle around the pointer, on both patches,
            # and no pipeline run. The circle stays while the pointer waits over the background.
            start = app.line_count()
            app.mouse_move(*TARGET_CENTRE)
            cursor = road.shot("cursor")
            ring = changed_pixels(painting, cursor, TARGET_VIEW)
            self.assertGreater(len(ring), 30, app.output_report())
            cx, cy = centre_of(ring)
            self.assertLess(abs(cx - TARGET_CENTRE[0]), 60)
            self.assertLess(abs(cy - TARGET_CENTRE[1]), 60)
            self.assertGreater(len(changed_pixels(painting, cursor, SOURCE_VIEW)), 30)
            self.assertFalse([l for l in road.since(start) if re.match(PAINT_REPORT, l)])

            # A stroke across the right view's patch: the pipeline succeeds and the target view changes
            # (the painted part of the source patch is moved in, stitched to the rest). With '5' the
            # loops show in cyan on the source.
            x, y = TARGET_CENTRE
            results, right = road.paint([(x - 20, y), (x + 20, y)], name="painted_right")
            self.assertEqual(results[-1], "succeed!", app.output_report())
            self.assertGreater(len(changed_pixels(painting, right, TARGET_VIEW)), 300)
            app.key("5")
            loops = road.shot("loops")
            self.assertGreater(cyan_count(loops, SOURCE_VIEW), 100, app.output_report())
            self.assertEqual(cyan_count(right, SOURCE_VIEW), 0)

            # A stroke over the left view's patch paints as well: more of the source is taken, the
            # loops move.
            sx, sy = SOURCE_CENTRE[0] + 40, SOURCE_CENTRE[1] + 40
            results, both = road.paint([(sx - 15, sy - 15), (sx + 15, sy + 15)], name="painted_left")
            self.assertEqual(results[-1], "succeed!", app.output_report())
            self.assertGreater(len(changed_pixels(loops, both, SOURCE_VIEW)), 100)
            self.assertGreater(len(changed_pixels(loops, both, TARGET_VIEW)), 100)

            # Shift-drag with a wide disk erases everything painted: no loop is left on the source, and
            # the last update says that the paint keeps nothing, and fails.
            app.mouse_move(x, y)
            app.wheel(x, y, clicks=20)
            start = app.line_count()
            results, erased = road.paint([(x - 30, y), (x + 30, y)], modifiers=("shift",), name="erased")
            self.assertEqual(results[-1], "failed.", app.output_report())
            out = road.since(start)
            last = len(out) - 1 - out[::-1].index("failed.")
            self.assertEqual(out[last - 1], NOTHING_KEPT, app.output_report())
            self.assertEqual(cyan_count(erased, SOURCE_VIEW), 0, app.output_report())
            app.wheel(x, y, clicks=-22)

            # Paint again, then each switch twice: the box with its text, caption "Morvane", OK only;
            # after each answer the pipeline runs once more.
            results, _ = road.paint([(x - 20, y), (x + 20, y)])
            self.assertEqual(results[-1], "succeed!", app.output_report())
            for key, on, off in SWITCHES:
                for text in (on, off):
                    start = app.line_count()
                    app.answer_ok()
                    app.key(key)
                    box = app.next_dialog()
                    self.assertEqual((box.kind, box.title, box.text), ("info", "Morvane", text))
                    app.wait_for_line(PAINT_REPORT, start=start)
                    self.assertRegex(road.since(start)[-2], RESULT)

            switched = road.shot("switched")

            # Space: back in the target mode with everything kept; a press moves the patch and the
            # paint steps run again before the target's report.
            app.key("space")
            back = road.shot("target_again")
            self.assertGreater(label_width(back), 1.4 * label_width(switched))
            start = app.line_count()
            # To the left: a little to the right of the first place the lion's face curves too much for
            # this patch, and the placement is refused.
            app.click(x - 40, y)
            self.assertEqual(road.wait_reports(start, TARGET_REPORT), ["succeed!"], app.output_report())
            out = road.since(start)
            report = next(i for i, l in enumerate(out) if re.match(TARGET_REPORT, l))
            self.assertTrue([l for l in out[:report] if re.match(STEP3, l)], out)
            # Space into the painting mode again: the paint is kept, the loops are back and the painted
            # part sits where the patch went.
            app.key("space")
            again = road.shot("painting_again")
            self.assertGreater(cyan_count(again, SOURCE_VIEW), 100, app.output_report())
            before, after = painted_x(switched), painted_x(again)
            self.assertGreater(before - after, 15, (before, after))

            # Backspace in the painting mode: the source mode, nothing of the patch left; as at the start apart from the
            # highlight toggle, which '5' puts back.
            app.key("BackSpace")
            app.key("5")
            app.mouse_move(PARK[0] - 5, PARK[1])
            reset = road.shot("backspace")
            self.assertLess(len(changed_pixels(source_mode, reset, (0, 0, 1600, 800), tolerance=8)), 50)
            self.assertTrue(app.running())
            self.assertFalse([l for l in app.stdout_lines() if "ERROR" in l], app.output_report())


if __name__ == "__main__":
    unittest.main()
