#pragma once
// Tasks: how the program waits.
//
// Every multi-step wait (a delayed check, a fade, a back-off, a probe that polls) is a
// C++20 coroutine that runs on the main thread and suspends on the installed Scheduler.
// This is the only waiting style in the program.
//
//   Task   A top-level coroutine. Calling a function that returns Task queues its body to
//          start on the main loop (never inline) and gives back the handle. The handle is
//          kept in a field: replacing or destroying the field cancels the task, and so does
//          cancel(). detach() lets go of the handle and lets the task run on.
//   Async<T>
//          A coroutine that a Task (or another Async) awaits with co_await. It starts when
//          awaited and shares the awaiting task's cancellation.
//
// Cancellation is cooperative: a cancelled task keeps running; its current sleep ends
// early and later sleeps end at once. The one shape for it: a sleep's own result says
// whether the wait ran its course (co_await sleepFor(...) yields false when the task was
// cancelled, which is not an error), and the task stops there unless its behaviour says
// otherwise. Only after a wait that is not a sleep (a background read, an awaited Async),
// or before a first step that does not wait, does a body ask co_await isCancelled(). A
// coroutine that touches its owner after a suspension holds the owner as a QPointer and
// checks it, since the owner may be gone by then.
//
// Every task that waits is held in a field of its owner (a map of them when there is one
// per process), so the owner going cancels it. A task that has done its waiting lets go of
// its own field with detach() before its last step: the field then reads as not running,
// and that step may start the field's next task without cancelling the running one.
//
// g++ 12 miscompiles a suspending co_await inside an if condition: bind the result to a
// local first (const bool slept = co_await sleepFor(1); if (!slept) ...).
// It also destroys a lambda written inside a co_await expression twice, captures and all
// (co_await inBackground([s = text] {...}), or a lambda passed as a std::function argument):
// make the lambda, or the awaiter, a named local first and co_await that.
//
// A suspended task whose pending wake-up is dropped without running (the scheduler went
// away) is destroyed, so nothing leaks at shutdown.

#include "platform/Scheduler.hpp"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace mufflin {

using platform::Scheduler;
using platform::Seconds;

namespace detail {

struct TaskContext {
    bool cancelled = false;
    bool finished = false;
    std::coroutine_handle<> root; // the top-level frame, destroyed if orphaned
    std::function<void()> wake;   // ends the current cancellable wait early
};

// One pending resumption of a suspended coroutine. Whoever holds it may resume it once;
// if every holder drops it unresumed, the whole task frame is destroyed.
class Suspension {
public:
    Suspension(std::shared_ptr<TaskContext> context, std::coroutine_handle<> handle)
        : context_(std::move(context)), handle_(handle) {}
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;
    ~Suspension() {
        if (!resumed_ && context_->root && !context_->finished) context_->root.destroy();
    }
    void resume() {
        if (resumed_) return;
        resumed_ = true;
        context_->wake = nullptr;
        handle_.resume();
    }

private:
    std::shared_ptr<TaskContext> context_;
    std::coroutine_handle<> handle_;
    bool resumed_ = false;
};

template <class P>
concept TaskPromise = requires(P p) {
    { p.context } -> std::convertible_to<std::shared_ptr<TaskContext>>;
};

} // namespace detail

class Task {
public:
    struct promise_type {
        std::shared_ptr<detail::TaskContext> context = std::make_shared<detail::TaskContext>();

        promise_type() { context->root = std::coroutine_handle<promise_type>::from_promise(*this); }
        ~promise_type() {
            context->finished = true;
            context->wake = nullptr;
        }
        Task get_return_object() { return Task(context); }
        auto initial_suspend() noexcept {
            struct StartLater {
                bool await_ready() noexcept { return false; }
                void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                    auto s = std::make_shared<detail::Suspension>(h.promise().context, h);
                    Scheduler::shared().post([s] { s->resume(); });
                }
                void await_resume() noexcept {}
            };
            return StartLater{};
        }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : context_(std::move(other.context_)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            context_ = std::move(other.context_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    // Asks the task to stop and lets go of it.
    void cancel() {
        if (!context_) return;
        auto context = std::move(context_);
        context_.reset();
        if (context->finished || context->cancelled) return;
        context->cancelled = true;
        if (auto wake = std::move(context->wake)) {
            context->wake = nullptr;
            wake();
        }
    }
    // Lets go of the task without cancelling it.
    void detach() { context_.reset(); }
    // Whether this handle holds a task that has not finished.
    bool isRunning() const { return context_ && !context_->finished; }

private:
    explicit Task(std::shared_ptr<detail::TaskContext> context) : context_(std::move(context)) {}
    std::shared_ptr<detail::TaskContext> context_;
};

namespace detail {

template <class T> struct AsyncResult {
    std::optional<T> value;
    void return_value(T v) { value.emplace(std::move(v)); }
    T take() { return std::move(*value); }
};
template <> struct AsyncResult<void> {
    void return_void() {}
    void take() {}
};

} // namespace detail

template <class T = void> class [[nodiscard]] Async {
public:
    struct promise_type : detail::AsyncResult<T> {
        std::shared_ptr<detail::TaskContext> context;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Async get_return_object() { return Async(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Continue {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                    return h.promise().continuation;
                }
                void await_resume() noexcept {}
            };
            return Continue{};
        }
        void unhandled_exception() { error = std::current_exception(); }
    };

    Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async& operator=(Async&&) = delete;
    ~Async() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        handle_.promise().context = awaiting.promise().context;
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() {
        if (handle_.promise().error) std::rethrow_exception(handle_.promise().error);
        return handle_.promise().take();
    }

private:
    explicit Async(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

// co_await sleepFor(s): suspends for s seconds on the continuous clock. Yields true when
// the time passed, false when the task was cancelled (at once if it already was).
struct [[nodiscard]] sleepFor {
    explicit sleepFor(Seconds delay) : delay(delay) {}
    Seconds delay;
    bool completed = false;

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P> bool await_suspend(std::coroutine_handle<P> h) {
        auto context = h.promise().context;
        if (context->cancelled) return false;
        auto s = std::make_shared<detail::Suspension>(context, h);
        auto& scheduler = Scheduler::shared();
        bool* out = &completed;
        auto id = scheduler.callAfter(delay, [s, out] {
            *out = true;
            s->resume();
        });
        // Weak, so a dropped timer still orphans (and destroys) the frame.
        context->wake = [weak = std::weak_ptr<detail::Suspension>(s), id] {
            auto s = weak.lock();
            if (!s) return;
            auto& scheduler = Scheduler::shared();
            scheduler.post([s] { s->resume(); });
            scheduler.cancelCall(id);
        };
        return true;
    }
    bool await_resume() const noexcept { return completed; }
};

// co_await isCancelled(): whether the running task was cancelled.
struct [[nodiscard]] isCancelled {
    bool value = false;
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P> bool await_suspend(std::coroutine_handle<P> h) noexcept {
        value = h.promise().context->cancelled;
        return false;
    }
    bool await_resume() const noexcept { return value; }
};

namespace detail {

template <class F, class R> struct BackgroundAwaiter {
    F work;
    std::optional<R> result;

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P> void await_suspend(std::coroutine_handle<P> h) {
        auto s = std::make_shared<Suspension>(h.promise().context, h);
        // The worker hands the result to the scheduler that started it, never to whatever
        // is installed by the time it finishes.
        Scheduler& scheduler = Scheduler::shared();
        scheduler.runInBackground([this, s, &scheduler]() mutable {
            result.emplace(work());
            scheduler.post([s = std::move(s)] { s->resume(); });
        });
    }
    R await_resume() { return std::move(*result); }
};

} // namespace detail

// co_await inBackground(fn): runs fn off the main thread and resumes on the main thread
// with its result (by value). Cancellation does not interrupt the work.
template <class F> auto inBackground(F work) {
    using R = std::invoke_result_t<F>;
    static_assert(!std::is_void_v<R>, "background work hands back a value");
    return detail::BackgroundAwaiter<F, R>{std::move(work), std::nullopt};
}

} // namespace mufflin
