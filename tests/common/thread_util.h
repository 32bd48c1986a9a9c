// Shared pieces of the tests that run a message loop under the loop's lock: whether another
// thread could take that lock, and a watchdog that ends a test program that hangs.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/lock.h"

// Whether another thread cannot take cs at this moment (false when there is no lock).
inline bool HeldElsewhere(CriticalSection* cs)
{
  if (!cs)
    return false;
  bool took = false;
  std::thread t([&] {
    took = cs->TryEnter();
    if (took)
      cs->Leave();
  });
  t.join();
  return !took;
}

// Ends the test program if a test hangs (a deadlock is a failure, not a wait for the time-out).
class Watchdog {
public:
  explicit Watchdog(int seconds)
  {
    m_thread = std::thread([this, seconds] {
      for (int i = 0; i < seconds * 100 && !m_done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!m_done) {
        fprintf(stderr, "test hung for %d seconds\n", seconds);
        std::abort();
      }
    });
  }
  ~Watchdog()
  {
    m_done = true;
    m_thread.join();
  }

private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};
