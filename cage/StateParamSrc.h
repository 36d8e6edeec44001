#pragma once
// The source mode: current after start-up, a load and Backspace. The user lassoes a patch of the
// source (left) view; releasing the stroke builds the patch, its map and its cage at once.

#include "app/State.h"

class StateParamSrc : public State {
public:
    static StateParamSrc& instance();

    std::string name() override { return "Source Parameterization Mode"; }

    StateParamSrc(const StateParamSrc&) = delete;
    StateParamSrc& operator=(const StateParamSrc&) = delete;

private:
    StateParamSrc() = default;
    ~StateParamSrc() = default;
};
