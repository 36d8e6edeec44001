#include <RAVLO/DisplayListBlocks.h>

#include <algorithm>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

DisplayListBlocks::~DisplayListBlocks() { deinit(); }

void DisplayListBlocks::resize(int n) {
    deinit();
    ids_.assign(std::size_t(std::max(n, 0)), 0);
    marked_.assign(ids_.size(), true);
}

void DisplayListBlocks::mark_all() { std::fill(marked_.begin(), marked_.end(), true); }

int DisplayListBlocks::marked_count() const { return int(std::count(marked_.begin(), marked_.end(), true)); }

void DisplayListBlocks::draw(const std::function<void(int)>& content) {
    for (std::size_t b = 0; b < ids_.size(); ++b) {
        if (!marked_[b]) {
            glCallList(ids_[b]);
            continue;
        }
        if (ids_[b] == 0) ids_[b] = glGenLists(1);
        ++compiles_;
        glNewList(ids_[b], GL_COMPILE_AND_EXECUTE);
        content(int(b));
        glEndList();
        marked_[b] = false;
    }
    check_gl_error("DisplayListBlocks::draw");
}

void DisplayListBlocks::deinit() {
    if (gl_context_current())
        for (GLuint id : ids_)
            if (id != 0) glDeleteLists(id, 1);
    ids_.clear();
    marked_.clear();
    check_gl_error("DisplayListBlocks::deinit");
}

}  // namespace RAVLO
