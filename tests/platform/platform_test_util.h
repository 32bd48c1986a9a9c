// Shared pieces of the platform tests: a window procedure that records notifications and
// commands, and work handed to the UI thread while its message loop runs.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/lock.h"
#include "platform/tree_view.h"
#include "platform/window.h"
#include "tests/common/thread_util.h"

// What the parent saw of its controls, in order.
struct Seen {
  UINT msg;
  int code;  // WM_NOTIFY's code; WM_COMMAND's id; WM_CONTEXTMENU's lParam (its wParam in dataOld)
  HTREEITEM itemOld, itemNew;
  LPARAM dataOld, dataNew;
  bool lockHeld;  // another thread could not take the loop's lock meanwhile
};

class Recorder {
public:
  static Recorder& Get()
  {
    static Recorder r;
    return r;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_seen.clear();
  }
  std::vector<Seen> Take()
  {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<Seen> out;
    out.swap(m_seen);
    return out;
  }
  std::vector<Seen> Peek()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_seen;
  }
  void Add(const Seen& s)
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_seen.push_back(s);
  }
  CriticalSection* loopLock = nullptr;
  LRESULT dblclkAnswer = 0;

private:
  std::mutex m_lock;
  std::vector<Seen> m_seen;
};

enum : UINT { WM_RUN = WM_USER + 1, WM_STOP = WM_USER + 9 };

// The test window's procedure: records WM_NOTIFY and WM_COMMAND; WM_RUN runs the function its
// lParam points to (work for the UI thread), WM_STOP ends the loop.
inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  Recorder& r = Recorder::Get();
  switch (msg) {
  case WM_NOTIFY: {
    const auto* h = reinterpret_cast<const NMHDR*>(lParam);
    Seen s{msg, h->code, nullptr, nullptr, 0, 0, HeldElsewhere(r.loopLock)};
    if (h->code == TVN_SELCHANGED) {
      const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      s.itemOld = nm->itemOld;
      s.itemNew = nm->itemNew;
      s.dataOld = nm->lParamOld;
      s.dataNew = nm->lParamNew;
    }
    r.Add(s);
    return h->code == NM_DBLCLK ? r.dblclkAnswer : 0;
  }
  case WM_COMMAND:
    r.Add(Seen{msg, int(LOWORD(wParam)), nullptr, nullptr, 0, 0, HeldElsewhere(r.loopLock)});
    return 0;
  case WM_CONTEXTMENU:  // the control in wParam, -1 for the keyboard in lParam
    r.Add(Seen{msg, int(lParam), nullptr, nullptr, LPARAM(wParam), 0, HeldElsewhere(r.loopLock)});
    return 0;
  case WM_RUN:
    (*reinterpret_cast<std::function<void()>*>(lParam))();
    return 0;
  case WM_STOP:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Runs fn on the UI thread (its loop must be running) and waits for it.
template <typename F>
auto OnUi(HWND hwnd, F fn) -> decltype(fn())
{
  using R = decltype(fn());
  std::promise<R> done;
  std::function<void()> task = [&] {
    if constexpr (std::is_void_v<R>) {
      fn();
      done.set_value();
    } else {
      done.set_value(fn());
    }
  };
  PostMessageA(hwnd, WM_RUN, 0, reinterpret_cast<LPARAM>(&task));
  return done.get_future().get();
}

// Polls cond every 20 ms until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 10000)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}
