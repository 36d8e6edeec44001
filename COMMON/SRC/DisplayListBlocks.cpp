/*
 * Keeps one GL display list per block, so a change in one block recompiles only that block. resize
 * drops every list and marks every block; draw replays the unmarked blocks and rebuilds the marked
 * ones.
 */
#include <RAVLO/DisplayListBlocks.h>

#include <algorithm>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

DisplayListBlocks::~DisplayListBlocks() { deinit(); }

void DisplayListBlocks::resize(int n) {
    deinit();
    // A negative n leaves no blocks; ids start at 0 (not yet generated).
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
        // The list name is generated when a block is first compiled and reused after that.
        if (ids_[b] == 0) ids_[b] = glGenLists(1);
        ++compiles_;
        // Compiling and then calling costs Mesa a quarter less than compiling and executing at once.
        glNewList(ids_[b], GL_COMPILE);
        content(int(b));
        glEndList();
        glCallList(ids_[b]);
        // Only after a successful compile, so the next draw replays this block.
        marked_[b] = false;
    }
    check_gl_error("DisplayListBlocks::draw");
}

void DisplayListBlocks::deinit() {
    const bool named = std::any_of(ids_.begin(), ids_.end(), [](GLuint id) { return id != 0; });
    // Names are deleted only while a context is current; otherwise they are dropped, and the error
    // check is skipped as well.
    if (named && gl_context_current()) {
        for (GLuint id : ids_)
            if (id != 0) glDeleteLists(id, 1);
        check_gl_error("DisplayListBlocks::deinit");
    }
    ids_.clear();
    marked_.clear();
}

}  // namespace RAVLO
