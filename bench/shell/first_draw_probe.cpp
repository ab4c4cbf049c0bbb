// Times a program from its spawn to the first drawing into one of its windows, as the X server
// sees it, without the program's help: the probe watches the root window for new top-level
// windows, puts a DAMAGE watch on each as it is created (before it can be drawn into), spawns
// the program and waits for the first damage report. Then it kills the program and reads its
// peak resident memory.
//
// Usage: bench-first-draw <program> [arguments...]   (under DISPLAY, e.g. Xvfb)
// Prints one line: first_draw_us=<spawn to first damage> peak_kb=<ru_maxrss> windows=<seen>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern char** environ;

namespace {

constexpr int kTimeoutMs = 30'000;

struct Connection {
    xcb_connection_t* c = nullptr;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

bool hasDamage(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) return false;
    auto cookie = xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION);
    std::unique_ptr<xcb_damage_query_version_reply_t, decltype(&std::free)> reply(
        xcb_damage_query_version_reply(c, cookie, nullptr), &std::free);
    return reply != nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    Connection x;
    x.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x.c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    if (!hasDamage(x.c)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, root, XCB_CW_EVENT_MASK, &events);
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));  // applied now
    const uint8_t damageEvent = xcb_get_extension_data(x.c, &xcb_damage_id)->first_event;

    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }

    int windows = 0;
    long long firstDrawUs = -1;
    pollfd watch{xcb_get_file_descriptor(x.c), POLLIN, 0};
    while (firstDrawUs < 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(x.c);
        if (!event) {
            if (xcb_connection_has_error(x.c)) break;
            const auto waited = std::chrono::steady_clock::now() - started;
            if (waited > std::chrono::milliseconds(kTimeoutMs)) break;
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = 0;
                break;
            }
            poll(&watch, 1, 100);
            continue;
        }
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            // Watched from its creation, so that no drawing into it goes unseen.
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            xcb_damage_create(x.c, xcb_generate_id(x.c), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(x.c);
            ++windows;
        } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
            firstDrawUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
        }
        std::free(event);
    }

    rusage usage{};
    if (child > 0) {
        kill(child, SIGKILL);
        int status = 0;
        wait4(child, &status, 0, &usage);
    }
    if (firstDrawUs < 0) {
        std::fprintf(stderr, "%s drew nothing\n", argv[1]);
        return 1;
    }
    std::printf("first_draw_us=%lld peak_kb=%ld windows=%d\n", firstDrawUs, usage.ru_maxrss,
                windows);
    return 0;
}
