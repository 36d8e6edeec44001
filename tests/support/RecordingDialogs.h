#pragma once
// A dialog back end for tests: every message box is recorded and answered OK, every file dialog
// cancelled. Install it with platform::set_dialog_backend(&dialogs) and restore with nullptr.

#include <string>
#include <vector>

#include "platform/Dialogs.h"

class RecordingDialogs : public platform::DialogBackend {
public:
    struct Box {
        std::string text, caption;
        platform::Buttons buttons;
    };
    std::vector<Box> boxes;
    std::string file_dialog(bool, const std::vector<platform::FileFilter>&, const std::string&) override {
        return "";
    }
    platform::Answer message_box(const std::string& text, const std::string& caption,
                                 platform::Buttons buttons) override {
        boxes.push_back({text, caption, buttons});
        return platform::Answer::OK;
    }
};
