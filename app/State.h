#pragma once
// Base of the three interaction modes. The window callbacks talk only to the mode Core::state_
// points at; every operation does nothing by default. Each mode is a function-local singleton of its
// own class and is never destroyed through a State*, so the destructor is deliberately not virtual.

#include <string>

// Code passed to State::special_key, mapped from the window toolkit's special-key numbers.
enum SpecialKey {
    KEY_F1 = 0, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
    KEY_LEFT = 12,
    KEY_UP = 13,
    KEY_RIGHT = 14,
    KEY_DOWN = 15,
    KEY_PAGE_UP = 16,
    KEY_PAGE_DOWN = 17,
    KEY_HOME = 18,
    KEY_END = 19,
    KEY_OTHER = 20,
};

class State {
public:
    virtual State* next() { return nullptr; }  // the mode Space switches to, or none
    virtual void reset() {}
    virtual std::string name() { return std::string(); }  // shown at the lower left
    virtual void draw_source_overlay() {}
    virtual void draw_target_overlay() {}
    // Window coordinates as the toolkit reports them (y from the top); shift / ctrl are true only when
    // that modifier alone is held.
    virtual void mouse_down(int /*x*/, int /*y*/, bool /*shift*/, bool /*ctrl*/) {}
    virtual void mouse_up(bool /*shift*/, bool /*ctrl*/) {}
    virtual void mouse_move(int /*x*/, int /*y*/, bool /*shift*/, bool /*ctrl*/) {}
    virtual void mouse_wheel(int /*direction*/, int /*x*/, int /*y*/) {}
    virtual void special_key(SpecialKey /*code*/) {}
    virtual void key(signed char /*key*/) {}

protected:
    ~State() = default;
};
