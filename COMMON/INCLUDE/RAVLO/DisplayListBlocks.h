#pragma once
// One drawing split into blocks, each a display list of its own that is compiled again only while
// marked, so that a change costs in proportion to the blocks it touches. Use, every frame:
//
//     blocks.draw([&](int b) { draw block b; });
//
// which draws the blocks in order: a marked one is compiled (GL_COMPILE) and then called, the others
// are replayed. The blocks own their GL names: resize, deinit and the destructor delete them.
// Checks are labelled "DisplayListBlocks::<method>". Not copyable.

#include <GL/glew.h>

#include <functional>
#include <vector>

namespace RAVLO {

class DisplayListBlocks {
public:
    int compiles_ = 0;  // blocks compiled so far

    DisplayListBlocks() = default;
    DisplayListBlocks(const DisplayListBlocks&) = delete;
    DisplayListBlocks& operator=(const DisplayListBlocks&) = delete;
    ~DisplayListBlocks();

    // n blocks, every one marked; the previous blocks' lists are deleted. Names come at first compile.
    void resize(int n);
    int size() const { return int(marked_.size()); }
    void mark(int b) { marked_[std::size_t(b)] = true; }
    void mark_all();
    bool marked(int b) const { return marked_[std::size_t(b)]; }
    int marked_count() const;

    void draw(const std::function<void(int)>& content);
    void deinit();  // no block left; safe twice

private:
    std::vector<GLuint> ids_;  // 0: not yet created
    std::vector<bool> marked_;
};

}  // namespace RAVLO
