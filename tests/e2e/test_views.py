"""The two 3-D views of the real program: camera drags, window resizes and the overlay text."""

import time
import unittest

from morvane_driver import DEFAULT_CONFIG, Session, config_xml

MODE_NAME_RED = (255, 0, 0)     # the mode name at the lower left
LABEL_BLUE = (64, 32, 255)      # "Source" and "Target" near the top of each half
PROBLEM_MARKERS = ("OpenGL ERROR", "Framebuffer ERROR")

# Two unit squares facing the default cameras, two triangles each, as OFF text.
SQUARE_OFF = b"""OFF
4 2 0
-1 -1 0
1 -1 0
1 1 0
-1 1 0
3 0 1 2
3 0 2 3
"""

# A tetrahedron-like tent: four triangles around an apex in front of the base square.
TENT_OFF = b"""OFF
5 4 0
-1 -1 0
1 -1 0
1 1 0
-1 1 0
0 0 1
3 0 1 4
3 1 2 4
3 2 3 4
3 3 0 4
"""


def region_colour_count(image, x, y, width, height, rgb, tolerance=2):
    return image.crop(x, y, width, height).count_color(rgb, tolerance)


class ViewsTest(unittest.TestCase):

    def start(self, app, meshes=None):
        """Answers the two load dialogs (cancel, or the given pair of file names) and waits for the
        window."""
        app.next_dialog()
        if meshes is None:
            app.answer_cancel()
        else:
            app.answer_file(app.put_file(meshes[0][0], meshes[0][1]))
            app.next_dialog()
            app.answer_file(app.put_file(meshes[1][0], meshes[1][1]))
        app.wait_viewable()
        return app.settled_screenshot("start")

    def assert_no_gl_problem(self, app):
        problems = [line for line in app.stdout_lines() if any(m in line for m in PROBLEM_MARKERS)]
        self.assertEqual(problems, [], app.output_report())

    def assert_labels(self, app, shot):
        w, h = shot.width, shot.height
        self.assertGreater(region_colour_count(shot, 0, 0, w // 2, 90, LABEL_BLUE), 100, app.output_report())
        self.assertGreater(region_colour_count(shot, w // 2, 0, w - w // 2, 90, LABEL_BLUE), 100,
                           app.output_report())
        # Both labels sit a quarter of the window in from their half's left edge.
        for half in (0, 1):
            left = shot.crop(half * (w // 2), 0, w // 2, 90)
            columns = [x for x in range(left.width)
                       if left.crop(x, 0, 1, 90).count_color(LABEL_BLUE, 2) > 0]
            self.assertTrue(columns)
            self.assertLess(abs(columns[0] - (w // 4 - 30)), 6, (half, columns[0], w))

    def test_the_mode_name_shows_at_the_lower_left_with_a_font(self):
        with Session(font=True) as app:
            shot = self.start(app)
            w, h = shot.width, shot.height
            self.assertGreater(region_colour_count(shot, 0, h - 80, w // 2, 80, MODE_NAME_RED), 500,
                               app.output_report())
            # The text starts 20 pixels from the left and its baseline lies 20 pixels above the bottom.
            columns = [x for x in range(0, 80) if shot.crop(x, h - 80, 1, 80).count_color(MODE_NAME_RED, 2)]
            self.assertTrue(columns)
            self.assertLess(abs(columns[0] - 20), 6, columns[0])
            # Nothing below the baseline but the one-pixel overshoot of the round letters.
            self.assertGreater(region_colour_count(shot, 0, h - 21, w, 1, MODE_NAME_RED), 100)
            self.assertEqual(region_colour_count(shot, 0, h - 19, w, 19, MODE_NAME_RED), 0)
            self.assert_labels(app, shot)
            self.assert_no_gl_problem(app)

    def test_without_a_font_there_is_no_text(self):
        with Session(config=config_xml(DEFAULT_CONFIG)) as app:
            app.wait_for_line(r"^Failed to read font: Bell_Gothic_Black_BT\.ttf$")
            shot = self.start(app)
            # No mesh, no axes, no text: the clear colour everywhere but for the source mode's overlays,
            # its lasso cursor (at the lower-left corner until the pointer moves) and the greyed target.
            w, h = shot.width, shot.height
            self.assertEqual(shot.crop(0, 0, w // 2, h - 40).colors(), {(255, 255, 255)}, app.output_report())
            self.assertEqual(shot.crop(40, h - 40, w // 2 - 40, 40).colors(), {(255, 255, 255)})
            self.assertEqual(shot.crop(w // 2, 0, w - w // 2, h).colors(), {(191, 191, 191)})
            self.assert_no_gl_problem(app)

    def test_a_right_drag_turns_only_the_view_under_it(self):
        with Session(config=config_xml(DEFAULT_CONFIG)) as app:
            self.start(app, meshes=[("source.off", SQUARE_OFF), ("target.off", TENT_OFF)])
            app.key("9")
            before = app.settled_screenshot("axes")
            w, h = before.width, before.height
            self.assertGreater(before.crop(0, 0, w // 2, h).count_color((255, 0, 0)), 50)
            self.assertEqual(before.crop(0, 0, w // 2, h).count_color((0, 0, 255)), 0)  # seen end-on
            app.drag([(w // 4, h // 2), (w // 4 + 120, h // 2 + 80)], button=3, steps=4)
            after = app.settled_screenshot("after_drag")
            left_changed = before.crop(0, 0, w // 2, h).diff_count(after.crop(0, 0, w // 2, h))
            right_changed = before.crop(w // 2, 0, w - w // 2, h).diff_count(after.crop(w // 2, 0, w - w // 2, h))
            self.assertGreater(left_changed, 50, app.output_report())
            self.assertEqual(right_changed, 0, app.output_report())
            # The orbit turned the z axis (seen end-on before) into view.
            self.assertGreater(after.crop(0, 0, w // 2, h).count_color((0, 0, 255)), 20)
            self.assert_no_gl_problem(app)

    def test_a_resize_keeps_both_views_and_the_labels(self):
        with Session(font=True) as app:
            self.start(app, meshes=[("source.off", SQUARE_OFF), ("target.off", TENT_OFF)])
            app.xdotool("windowsize", app.window(), 1001, 500)
            deadline = time.monotonic() + 10
            while app.size() != (1001, 500) and time.monotonic() < deadline:
                time.sleep(0.1)
            shot = app.settled_screenshot("resized")
            self.assertEqual((shot.width, shot.height), (1001, 500))
            w, h = shot.width, shot.height
            # Each half shows its mesh around its centre; the last column of the odd width is clear.
            for half in (0, 1):
                centre = shot.pixel(half * (w // 2) + w // 4, h // 2)
                self.assertNotEqual(centre, (255, 255, 255), (half, app.output_report()))
            self.assertEqual(shot.crop(w - 1, 0, 1, h).colors(), {(255, 255, 255)})
            self.assert_labels(app, shot)
            self.assertGreater(region_colour_count(shot, 0, h - 80, w // 2, 80, MODE_NAME_RED), 500)
            self.assert_no_gl_problem(app)


if __name__ == "__main__":
    unittest.main()
