"""Start-up of the real program: settings file, window, the two load dialogs, and the exit prompt."""

import time
import unittest

from morvane_driver import DEFAULT_CONFIG, Session, config_xml, mesh_filter_text, zenity_filters

DEFAULT_CONFIG_TEXT = (
    '<config window_width="1600" window_height="800" expmap_knn="6" paramspace_rez="256" '
    'face_reversed_threshold="0.2" face_reversed_grow_iter="3" cage_2d_edge_length_average="0.3" '
    'vcycle_num_smoothing="5" vcycle_num_cycle="1" post_smoothing_iter="2" '
    'font_filename="Bell_Gothic_Black_BT.ttf" />')

MESH_FILTERS = zenity_filters(mesh_filter_text())


class StartupTest(unittest.TestCase):

    def assert_load_dialog(self, dialog, title):
        self.assertEqual(dialog.kind, "open", dialog)
        self.assertEqual(dialog.title, title)
        self.assertEqual(dialog.filters, MESH_FILTERS)
        self.assertNotIn("--save", dialog.flags)

    def config_text(self, app):
        text = app.config_text()
        self.assertIsNotNone(text, "no config.xml in " + app.workdir)
        return text

    def assert_still_running(self, app, dialogs):
        """The program lives on without opening another dialog."""
        time.sleep(1.0)
        self.assertTrue(app.running(), app.output_report())
        self.assertEqual(len(app.dialog_calls()), dialogs, app.output_report())

    def test_first_run_writes_the_defaults_and_opens_the_window(self):
        with Session(config=None) as app:
            self.assert_load_dialog(app.next_dialog(), "Load source mesh")
            # The settings are in place before the window and the dialogs.
            self.assertEqual(self.config_text(app).strip(), DEFAULT_CONFIG_TEXT)
            self.assertEqual(app.config_attributes(), ("config", DEFAULT_CONFIG))
            self.assertEqual(app.window_name(), "Morvane")
            self.assertEqual(app.geometry(), (5, 5, 1600, 800))

            app.answer_cancel()
            self.assert_still_running(app, 1)
            app.wait_viewable()
            self.assertEqual(app.size(), (1600, 800))

    def test_load_dialogs_show_their_titles_and_the_mesh_filters(self):
        with Session(config=config_xml(DEFAULT_CONFIG)) as app:
            source = app.put_file("source mesh.obj", b"")
            self.assert_load_dialog(app.next_dialog(), "Load source mesh")
            app.answer_file(source)
            self.assert_load_dialog(app.next_dialog(), "Load target mesh")
            # Cancelling the second dialog drops the first choice: nothing is loaded, no further dialog.
            app.answer_cancel()
            self.assert_still_running(app, 2)
            self.assertEqual(self.config_text(app), config_xml(DEFAULT_CONFIG))

    def test_escape_asks_before_exiting(self):
        with Session(config=config_xml(DEFAULT_CONFIG)) as app:
            app.next_dialog()
            app.answer_cancel()
            app.wait_viewable()

            for answer_ok in (False, True):
                app.key("Escape")
                prompt = app.next_dialog()
                self.assertEqual(prompt.kind, "question", prompt)
                self.assertEqual(prompt.title, "Morvane")
                self.assertEqual(prompt.text, "Exit the system?")
                self.assertEqual(prompt.options.get("ok-label"), "OK")
                self.assertEqual(prompt.options.get("cancel-label"), "Cancel")
                if answer_ok:
                    app.answer_ok()
                else:
                    app.answer_cancel()
                    self.assert_still_running(app, 2)
            self.assertEqual(app.wait_exit(30), 0)

    def test_keys_pressed_while_a_dialog_is_open_are_dropped(self):
        # The dialogs are modal: an L given to the window while the load dialog waits opens nothing.
        triangle = b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"
        with Session(config=config_xml(DEFAULT_CONFIG), dialog_timeout=10) as app:
            source = app.put_file("source.off", triangle)
            target = app.put_file("target.off", triangle)
            app.next_dialog()
            app.answer_cancel()
            app.wait_viewable()

            app.key("l")
            self.assert_load_dialog(app.next_dialog(), "Load source mesh")
            app.key("l")  # reaches the window while the dialog is open
            app.answer_file(source)
            self.assert_load_dialog(app.next_dialog(), "Load target mesh")
            app.key("l")
            app.answer_file(target)
            app.wait_for_line(r"^Start MeshTgt::load")

            # A key pressed after the dialogs is taken; it comes after whatever was queued before it.
            start = app.line_count()
            app.key("Tab")
            app.wait_for_line(r"^paper_drawMode: 1$", start=start)
            self.assertEqual(len(app.dialog_calls()), 3, app.output_report())

    def test_incomplete_settings_are_completed(self):
        with Session(config=[("window_width", "1200")]) as app:
            self.assert_load_dialog(app.next_dialog(), "Load source mesh")
            expected = [("window_width", "1200")] + DEFAULT_CONFIG[1:]
            self.assertEqual(app.config_attributes(), ("config", expected))
            self.assertEqual(self.config_text(app).strip(), config_xml(expected).strip())
            self.assertEqual(app.geometry(), (5, 5, 1200, 800))
            app.answer_cancel()
            self.assert_still_running(app, 1)


if __name__ == "__main__":
    unittest.main()
