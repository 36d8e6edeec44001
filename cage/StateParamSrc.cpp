#include "cage/StateParamSrc.h"

StateParamSrc& StateParamSrc::instance() {
    static StateParamSrc state;
    return state;
}
