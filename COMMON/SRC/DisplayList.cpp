/*
 * Wraps one GL display list that records its content on the first draw and replays it afterwards.
 * deinit releases the list and marks it dirty, so the next draw records the content again.
 */
#include <RAVLO/DisplayList.h>

#include <cassert>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

DisplayList::~DisplayList() { deinit(); }

void DisplayList::init() {
    deinit();
    id_ = glGenLists(1);
    check_gl_error("DisplayList::init");
}

void DisplayList::deinit() {
    // Without a current context the list cannot be deleted; the id is only forgotten.
    if (id_ != 0 && gl_context_current()) glDeleteLists(id_, 1);
    id_ = 0;
    dirty_ = true;
    check_gl_error("DisplayList::deinit");
}

void DisplayList::compile_begin() {
    if (id_ == 0) id_ = glGenLists(1);
    ++compiles_;
    // Compile-and-execute, so the draw that records the list also renders it.
    glNewList(id_, GL_COMPILE_AND_EXECUTE);
    check_gl_error("DisplayList::compile_begin");
}

void DisplayList::compile_end() {
    glEndList();
    dirty_ = false;
    check_gl_error("DisplayList::compile_end");
}

void DisplayList::call() {
    assert(id_);
    glCallList(id_);
    check_gl_error("DisplayList::call");
}

void DisplayList::draw(const std::function<void()>& content) {
    if (dirty_) {
        compile_begin();
        content();
        compile_end();
    } else {
        call();
    }
}

}  // namespace RAVLO
