/*
 * Turns extension lists into the dialog's filter text and runs the platform dialog, and routes
 * character keys: Tab cycles the paper view, Esc asks before exiting, Space moves to the current
 * mode's successor, digits flip view toggles, L loads, S saves, and any other key reaches the
 * current mode. A right-button grab picks its camera by the window half.
 */
#include "app/Input.h"

#include <cstdlib>
#include <iostream>

#include "app/Core.h"
#include "app/State.h"
#include "app/Window.h"
#include "platform/Dialogs.h"

const std::vector<std::string>& mesh_extensions() {
    static const std::vector<std::string> extensions = {"obj", "off", "ply", "stl", "om"};
    return extensions;
}

std::string file_dialog_filter(const std::vector<std::string>& extensions) {
    std::string filter;
    if (!extensions.empty()) {
        filter += "All supported files (";
        // For {"obj", "off"} this gives "All supported files (*.obj, *.off)|*.obj;*.off|", then
        // "obj files (*.obj)|*.obj|" and the same for off.
        for (std::size_t i = 0; i < extensions.size(); ++i) filter += (i ? ", *." : "*.") + extensions[i];
        filter += ")|";
        for (std::size_t i = 0; i < extensions.size(); ++i) filter += (i ? ";*." : "*.") + extensions[i];
        filter += "|";
        for (const std::string& e : extensions) filter += e + " files (*." + e + ")|*." + e + "|";
    }
    filter += "All files (*.*)|*.*||";
    return filter;
}

std::string file_dialog(const std::vector<std::string>& extensions, bool open, const std::string& title) {
    return platform::run_file_dialog(open, file_dialog_filter(extensions), title);
}

void handle_key(signed char key) {
    Drawer& drawer = core->drawer_;
    switch (key) {
        case '\t':
            // Wraps 9 back to 0, a value for which draw_paper draws nothing.
            drawer.paper_drawMode = (drawer.paper_drawMode + 1) % 10;
            std::cout << "paper_drawMode: " << drawer.paper_drawMode << std::endl;
            request_redisplay();
            return;
        case 27:
            if (platform::message_box("Exit the system?", "Morvane", platform::Buttons::OK_CANCEL) ==
                platform::Answer::OK)
                std::exit(0);
            return;
        case ' ':
            // A mode with no successor leaves both the mode and the display as they are.
            if (State* successor = core->state_->next()) {
                core->state_ = successor;
                request_redisplay();
            }
            return;
        case 'L':
        case 'l':
            core->load();
            return;
        case 'S':
        case 's': {
            const std::string path = file_dialog(mesh_extensions(), false, "Save edited mesh");
            if (!path.empty()) core->meshTgt_.save(path);  // reports its own failure
            return;
        }
        default:
            break;
    }
    if (key >= '1' && key <= '9') {
        // '1' flips show_[0] and '9' flips show_[8]; the source faces are marked changed before
        // the redisplay.
        bool& toggle = drawer.show_[key - '1'];
        toggle = !toggle;
        drawer.mark_source_faces_changed();
        request_redisplay();
        return;
    }
    core->state_->key(key);
}

void grab_camera(int x, int y, bool shift, bool ctrl) {
    Drawer& drawer = core->drawer_;
    // With width_ 800, x 399 grabs the source camera and x 400 the target one; Shift wins over
    // Ctrl.
    Camera& camera = x < drawer.width_ / 2 ? drawer.cameraSrc_ : drawer.cameraTgt_;
    core->grabbedCamera_ = &camera;
    camera.x = x;
    camera.y = y;
    camera.mode = shift ? Camera::DOLLY : ctrl ? Camera::PAN : Camera::ORBIT;
}
