#pragma once
// Runs work on the GUI thread for another thread, synchronously. The work waits in a
// queue inside this process; the calling thread sends a hidden window of the GUI thread a
// message that carries nothing but "run what is queued", and returns once its work has run.
// A message that another process forges therefore finds nothing to call but what this
// process queued itself. Create it on the GUI thread.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

class MessageWindow;

class GuiThreadCaller {
public:
    GuiThreadCaller();
    ~GuiThreadCaller();
    GuiThreadCaller(const GuiThreadCaller&) = delete;
    GuiThreadCaller& operator=(const GuiThreadCaller&) = delete;

    // Runs work on the GUI thread and returns when it has run (directly when already there).
    // An error raised by the work is reported by the event boundary of the GUI thread.
    void Call(const std::function<void()>& work);

    // For the GUI thread while it waits for a worker that may be inside Call: waits for
    // the object and keeps serving the worker's calls meanwhile, so neither blocks the other.
    static DWORD WaitServingCalls(HANDLE object, DWORD timeoutMs = INFINITE);

    // The hidden window that receives the calls, for tests.
    HWND WindowHandle() const;

private:
    struct Pending;
    void RunQueued();

    std::unique_ptr<MessageWindow> window_;
    DWORD threadId_;
    std::mutex mutex_;
    std::deque<Pending*> queue_;
};

} // namespace plat
