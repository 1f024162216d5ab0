#include "platform/win32/gui_thread.h"

#include <algorithm>
#include <condition_variable>

#include "platform/win32/message_window.h"

namespace plat {

namespace {
// "Run the queued calls": its parameters mean nothing, so a forged one only runs the calls
// that are queued already, a little early.
constexpr UINT kRunQueuedMessage = WM_APP + 0x101;
} // namespace

// One call that waits on the worker's stack. The worker returns only once done is set, so
// the work outlives its run even when a forged message runs it before the worker's own
// message arrives.
struct GuiThreadCaller::Pending {
    const std::function<void()>* work;
    bool taken = false; // the GUI thread has begun it
    bool done = false;
    std::condition_variable finished;
};

GuiThreadCaller::GuiThreadCaller() : threadId_(::GetCurrentThreadId()) {
    window_ = std::make_unique<MessageWindow>([this](UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg != kRunQueuedMessage) return false;
        RunQueued();
        return true;
    });
}

GuiThreadCaller::~GuiThreadCaller() = default;

HWND GuiThreadCaller::WindowHandle() const { return window_->WindowHandle(); }

void GuiThreadCaller::RunQueued() {
    for (;;) {
        Pending* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return;
            call = queue_.front();
            queue_.pop_front();
            call->taken = true;
        }
        // Marks the call done however the work ends; an error goes on to the event boundary.
        struct Done {
            GuiThreadCaller& self;
            Pending& call;
            ~Done() {
                std::lock_guard<std::mutex> lock(self.mutex_);
                call.done = true;
                call.finished.notify_all();
            }
        } done{*this, *call};
        (*call->work)();
    }
}

void GuiThreadCaller::Call(const std::function<void()>& work) {
    if (::GetCurrentThreadId() == threadId_) {
        work();
        return;
    }
    Pending call;
    call.work = &work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(&call);
    }
    // Returns once the GUI thread has handled the message, and with it everything queued
    // before it: the call has run, unless a forged message took it first and it still runs.
    ::SendMessageW(window_->WindowHandle(), kRunQueuedMessage, 0, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!call.taken) { // the message never arrived (the window is gone): the call is dropped
        queue_.erase(std::remove(queue_.begin(), queue_.end(), &call), queue_.end());
        return;
    }
    call.finished.wait(lock, [&] { return call.done; });
}

DWORD GuiThreadCaller::WaitServingCalls(HANDLE object, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD spent = ::GetTickCount() - start;
            if (spent >= timeoutMs) return WAIT_TIMEOUT;
            left = timeoutMs - spent;
        }
        DWORD rc = ::MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_SENDMESSAGE);
        if (rc != WAIT_OBJECT_0 + 1) return rc;
        // Serves the messages other threads sent us, and only those.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace plat
