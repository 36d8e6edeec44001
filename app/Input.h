#pragma once
// The global keys, the file dialog of the program and the camera grab of the right button.

#include <string>
#include <vector>

// Every character key: Tab, Esc, Space, '1' to '9', L and S are the program's own; every other key
// (codes 128 and above arrive negative) goes to the current mode.
void handle_key(signed char key);

// The mesh formats the dialogs offer, in display order.
const std::vector<std::string>& mesh_extensions();

// Filter text of the file dialog for a list of extensions (without the dot, in display order):
// one combined entry, one entry per extension, then "All files (*.*)|*.*||".
std::string file_dialog_filter(const std::vector<std::string>& extensions);

// Modal open or save dialog; the full path of the chosen file, or "" when cancelled.
// An empty title leaves the platform's default.
std::string file_dialog(const std::vector<std::string>& extensions, bool open, const std::string& title);

// Right-button press: the camera of the half under the pointer starts a drag (Shift dolly, Ctrl pan,
// else orbit).
void grab_camera(int x, int y, bool shift, bool ctrl);
