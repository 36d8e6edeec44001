// Linked into every program of a sanitizer build (MORVANE_SANITIZE), never into a release.
//
// Mesa unloads its GL driver when the display closes, before the leak check runs at exit: the
// driver's own exit leaks then show up from an unknown module, and no suppression can tell them
// from ours. The GL stack's calls to dlclose come here (the program's definition comes before the
// C library's); a GL driver (a ".../dri/..._dri.so") is left loaded, so its frames keep their names
// and tools/sanitize/lsan.supp can leave out leaks made inside it. Every other library is closed.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

bool is_gl_driver(const char* path) {
    if (!path) return false;
    const std::size_t n = std::strlen(path);
    return std::strstr(path, "/dri/") != nullptr && n > 7 && std::strcmp(path + n - 7, "_dri.so") == 0;
}

}  // namespace

extern "C" int dlclose(void* handle) {
    typedef int (*Close)(void*);
    static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && is_gl_driver(map->l_name)) return 0;
    return real(handle);
}
