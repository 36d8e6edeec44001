#pragma once
// One display list, recompiled only while dirty. The list owns its GL name: deinit and the destructor
// delete it, nobody else does. Use, every frame:
//
//     if (list.dirty_) { list.compile_begin(); draw(); list.compile_end(); } else list.call();
//
// or list.draw(draw), which does the same. Compiling also executes (GL_COMPILE_AND_EXECUTE), so the
// frame that compiles shows the content too. Checks are labelled "DisplayList::<method>". Not copyable.

#include <GL/glew.h>

#include <functional>

namespace RAVLO {

class DisplayList {
public:
    GLuint id_ = 0;      // 0: not yet created
    bool dirty_ = true;  // the next use compiles; users set it when the content changes
    int compiles_ = 0;   // compile_begin calls so far

    DisplayList() = default;
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    ~DisplayList();

    void init();    // deinit, then a new (empty, dirty) list
    void deinit();  // deletes the list when there is one; the list is dirty again; safe twice

    void compile_begin();  // creates the list when id_ is 0, then glNewList(GL_COMPILE_AND_EXECUTE)
    void compile_end();    // glEndList; clean
    void call();           // glCallList; asserts a list exists

    // Compiles from content() while dirty, otherwise replays the list.
    void draw(const std::function<void()>& content);
};

}  // namespace RAVLO
