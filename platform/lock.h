// A critical section: a recursive lock, re-entrant for its owner thread.
#pragma once
#include <mutex>

class CriticalSection {
public:
  void Enter() { m_mutex.lock(); }
  bool TryEnter() { return m_mutex.try_lock(); }
  void Leave() { m_mutex.unlock(); }
  // Entered by the UI thread: while it waits it keeps serving requests that other threads
  // make of it (message boxes), since those threads may hold this lock.
  void EnterOnUiThread();

private:
  std::recursive_mutex m_mutex;
};

class CriticalSectionGuard {
public:
  explicit CriticalSectionGuard(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~CriticalSectionGuard() { m_cs.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
  CriticalSection& m_cs;
};
