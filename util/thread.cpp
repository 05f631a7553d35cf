/*
 * Wraps std::thread behind an opaque heap-allocated handle and turns a failed start into null.
 * WaitThread joins but keeps the box, so a started thread's handle still needs one CloseThread,
 * which detaches a thread not yet joined and frees the box.
 */
#include "util/thread.h"

#include <new>
#include <thread>

namespace {
struct ThreadBox {
    std::thread t;
};
}  // namespace

ThreadHandle StartThread(ThreadProc fn, void* arg) {
    auto* box = new (std::nothrow) ThreadBox;
    if (box == nullptr) return nullptr;
    try {
        box->t = std::thread([fn, arg] { fn(arg); });
    } catch (...) {
        delete box;
        return nullptr;
    }
    return box;
}

int WaitThread(ThreadHandle handle) {
    auto* box = static_cast<ThreadBox*>(handle);
    if (box == nullptr || !box->t.joinable()) return -1;
    box->t.join();
    return 0;
}

int CloseThread(ThreadHandle handle) {
    auto* box = static_cast<ThreadBox*>(handle);
    if (box == nullptr) return 0;
    if (box->t.joinable()) box->t.detach();
    delete box;
    return 1;
}
