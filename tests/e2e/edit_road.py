"""The first steps of one edit in the real program, shared by the painting and commit tests: the cow and
the lion's head loaded, a lasso on the cow, Space, the patch placed on the lion, Space into the painting
mode; and the picture and output checks they all use."""

import re
import time

from morvane_driver import data_mesh

COW = data_mesh("cow.off")
LION = data_mesh("lion-head.off")
COW_COUNTS = r"^vertices: 8356, faces: 16674$"

# Window coordinates (y from the top) in the default 1600 x 800 window.
SOURCE_CENTRE = (260, 330)  # the lasso's first corner, on the cow's flank, clear of the legs
TARGET_CENTRE = (1200, 400)
PARK = (790, 780)  # where the pointer waits while a picture is taken: the middle of the bottom edge
SOURCE_VIEW = (0, 0, 800, 800)
TARGET_VIEW = (800, 0, 800, 800)
MODE_LABEL = (0, 720, 800, 80)  # the mode's name at the lower left
MODE_NAME_RED = (255, 0, 0)

RESULT = r"^(succeed!|failed\.)$"
TARGET_REPORT = r"^\[ParamTgt \| compute_expmap:.*%, deform_gc:.*%, total:.*msec\]$"
PAINT_REPORT = (r"^\[Paint \| render_paint:.*%, modify_paint:.*%, extract_paintBoundary:.*%, "
                r"compute_offset:.*%, stitch:.*%, total:.*msec\]$")
STEP3 = r"^Start StateParamTgt::step3_render_paramed\.\.\.done!\(\d+msec\)$"


def load_pair(app, target=LION):
    """Answers the two load dialogs (the cow, then target) and waits for the window with the cow loaded."""
    app.answer_file(COW)
    app.answer_file(target)
    app.next_dialog()
    app.next_dialog()
    app.wait_for_line(COW_COUNTS)
    app.wait_viewable()


def changed_pixels(a, b, region, tolerance=24):
    """The (x, y) window positions inside region where two pictures differ."""
    x0, y0, w, h = region
    da, db = a.crop(x0, y0, w, h).data, b.crop(x0, y0, w, h).data
    points = []
    for i in range(0, len(da), 3):
        if max(abs(da[i] - db[i]), abs(da[i + 1] - db[i + 1]), abs(da[i + 2] - db[i + 2])) > tolerance:
            p = i // 3
            points.append((x0 + p % w, y0 + p // w))
    return points


def centre_of(points):
    n = float(len(points))
    return (sum(p[0] for p in points) / n, sum(p[1] for p in points) / n)


def axis_pixels(shot):
    """How many pixels of the 3-D views have the green of the y axis."""
    return shot.count_color((0, 255, 0), 30)


def label_width(shot):
    """Columns from the first to the last that hold the red of the mode's name (0 when none)."""
    x0, y0, w, h = MODE_LABEL
    label = shot.crop(x0, y0, w, h)
    columns = [x for x in range(w) if label.crop(x, 0, 1, h).count_color(MODE_NAME_RED, 40)]
    return columns[-1] - columns[0] + 1 if columns else 0


class Road:
    """Drives one session (a morvane_driver.Session started with a font) through the edit's first steps;
    `test` is the unittest.TestCase whose assertions it uses."""

    def __init__(self, app, test):
        self.app = app
        self.test = test

    def since(self, start):
        return self.app.stdout_lines()[start:]

    def wait_reports(self, start, pattern, count=1, timeout=60):
        """Waits until `count` lines matching pattern follow line `start`; the line before each (the
        result line of that update)."""
        deadline = time.monotonic() + timeout
        while True:
            out = self.since(start)
            reports = [i for i, l in enumerate(out) if re.match(pattern, l)]
            if len(reports) >= count:
                return [out[i - 1] if i > 0 else None for i in reports]
            if time.monotonic() > deadline:
                self.test.fail("%d of %d lines matching %r\n%s"
                               % (len(reports), count, pattern, self.app.output_report()))
            time.sleep(0.05)

    def shot(self, name=None, timeout=30):
        """A picture of the window once every event sent so far has been handled and drawn, with the
        pointer parked. The axes toggle '9' shows the axes from the next frame on, and that frame comes
        after every update still pending (an update runs at the display, before the drawing); a second
        '9' takes them away again."""
        app = self.app
        app.mouse_move(*PARK)
        for shown in (True, False):
            app.key("9")
            deadline = time.monotonic() + timeout
            while (axis_pixels(app.screenshot()) > 20) != shown:
                if time.monotonic() > deadline:
                    self.test.fail("the axes did not %s within %g s\n%s"
                                   % ("show" if shown else "go", timeout, app.output_report()))
                time.sleep(0.05)
        return app.settled_screenshot(name)

    def shot_after(self, previous, name=None, timeout=30):
        """A settled picture once the window no longer shows `previous` (a frame that is slow to come
        would otherwise pass for settled)."""
        self.app.mouse_move(*PARK)
        deadline = time.monotonic() + timeout
        while self.app.screenshot().data == previous.data:
            if time.monotonic() > deadline:
                self.test.fail("the picture did not change within %g s\n%s" % (timeout, self.app.output_report()))
            time.sleep(0.05)
        return self.app.settled_screenshot(name)

    def load_pair(self):
        load_pair(self.app)

    def lasso_and_space(self, size=60):
        """A square lasso from SOURCE_CENTRE, then Space. At 80 pixels the square took in faces round
        the flank that face away from the seed (a patch with a hole, whose placement on the lion tore
        edges 40- to 57-fold); the cage step refuses that patch."""
        app = self.app
        start = app.line_count()
        x, y = SOURCE_CENTRE
        app.drag([(x, y), (x + size, y), (x + size, y + size), (x, y + size)], steps=3)
        app.wait_for_line(r"^\[ParamSrc \| ", start=start)
        self.test.assertEqual(self.since(start)[-3:-1], ["succeed!", "succeed!"], app.output_report())
        start = app.line_count()
        app.key("space")
        app.wait_for_line(r"^Start MeshSrc::render_paramedPatch_mask\.\.\.done", start=start)

    def place(self, at=TARGET_CENTRE):
        """A press on the target: the patch's update succeeds."""
        start = self.app.line_count()
        self.app.click(*at)
        self.test.assertEqual(self.wait_reports(start, TARGET_REPORT), ["succeed!"], self.app.output_report())

    def to_paint(self):
        """Space in the target mode: the two textures are rendered and the painting mode takes over."""
        start = self.app.line_count()
        self.app.key("space")
        self.app.wait_for_line(STEP3, start=start)

    def paint(self, points, modifiers=(), steps=4, name=None):
        """A left drag (with modifiers held), then a picture once every update of the stroke has
        printed (see shot). Returns the result lines of those updates (one before each "Paint" report) and the
        picture."""
        start = self.app.line_count()
        self.app.drag(points, modifiers=modifiers, steps=steps)
        shot = self.shot(name)
        out = self.since(start)
        return [out[i - 1] for i, l in enumerate(out) if re.match(PAINT_REPORT, l)], shot
