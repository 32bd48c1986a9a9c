// Requests of other threads to the UI thread: a queue under a mutex, woken through the main
// context (the UI thread's loop, GLib's for every backend) and through a condition (the UI
// thread waiting for a lock).
#include "platform/ui_thread.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Request {
  const std::function<void()>* fn;
  bool done = false;
};

std::mutex g_mutex;
std::condition_variable g_arrived;  // a request was queued (the UI thread may wait on it)
std::condition_variable g_finished; // a request was done (its asker waits on it)
std::deque<Request*> g_queue;
std::thread::id g_uiThread;
bool g_hasUiThread = false;
bool g_serving = false;  // requests are accepted
int g_servingDepth = 0;  // UI thread only
void (*g_endHandler)() = nullptr;

gboolean ServeFromLoop(gpointer)
{
  ServeUiRequests();
  return G_SOURCE_REMOVE;
}

gboolean RunLater(gpointer data)
{
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

}  // namespace

void UiThreadAttach(bool serveNow)
{
  std::lock_guard<std::mutex> g(g_mutex);
  g_uiThread = std::this_thread::get_id();
  g_hasUiThread = true;
  if (serveNow)
    g_serving = true;
}

void UiThreadLoopStarted()
{
  std::lock_guard<std::mutex> g(g_mutex);
  if (!g_hasUiThread) {
    g_uiThread = std::this_thread::get_id();
    g_hasUiThread = true;
  }
  g_serving = true;
}

void UiThreadLoopEnded()
{
  {
    std::lock_guard<std::mutex> g(g_mutex);
    g_serving = false;
  }
  ServeUiRequests();
}

bool IsUiThread()
{
  std::lock_guard<std::mutex> g(g_mutex);
  return g_hasUiThread && g_uiThread == std::this_thread::get_id();
}

void RunOnUiThreadLater(std::function<void()> fn)
{
  g_idle_add_full(G_PRIORITY_DEFAULT, RunLater, new std::function<void()>(std::move(fn)), nullptr);
}

bool RunOnUiThread(const std::function<void()>& fn)
{
  Request req{&fn};
  std::unique_lock<std::mutex> g(g_mutex);
  if (!g_serving || !g_hasUiThread || g_uiThread == std::this_thread::get_id())
    return false;
  g_queue.push_back(&req);
  g_arrived.notify_all();
  g_idle_add_full(G_PRIORITY_DEFAULT, ServeFromLoop, nullptr, nullptr);
  g_finished.wait(g, [&] { return req.done; });
  return true;
}

bool ServeUiRequests()
{
  bool any = false;
  for (;;) {
    Request* req;
    {
      std::lock_guard<std::mutex> g(g_mutex);
      if (g_queue.empty())
        break;
      req = g_queue.front();
      g_queue.pop_front();
    }
    ++g_servingDepth;
    (*req->fn)();
    --g_servingDepth;
    any = true;
    {
      std::lock_guard<std::mutex> g(g_mutex);
      req->done = true;
    }
    g_finished.notify_all();
    if (g_servingDepth == 0 && g_endHandler)
      g_endHandler();
  }
  return any;
}

void WaitForUiRequest(int ms)
{
  std::unique_lock<std::mutex> g(g_mutex);
  g_arrived.wait_for(g, std::chrono::milliseconds(ms), [] { return !g_queue.empty(); });
}

bool ServingUiRequest() { return g_servingDepth > 0; }

void SetUiRequestEndHandler(void (*handler)()) { g_endHandler = handler; }
