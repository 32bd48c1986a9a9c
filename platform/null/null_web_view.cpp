// The null backend's web view: loads nothing, but keeps the history a browser would, so what
// the programs navigate, and back and forward, can be checked headless. Like the desktop's, it
// goes quiet when its host window is gone.
#include <string>
#include <vector>

#include "platform/null/null_internal.h"
#include "platform/web_view_impl.h"

namespace {

class NullWebView : public PlatformWebView {
public:
  explicit NullWebView(HWND host) : m_host(host) {}

  void Load(const std::string& address) override
  {
    if (!IsWindow(m_host))
      return;
    // A new page drops the pages ahead of the current one.
    if (!m_history.empty())
      m_history.resize(m_current + 1);
    m_history.push_back(address);
    m_current = m_history.size() - 1;
  }
  bool Back() override
  {
    if (!IsWindow(m_host) || m_history.empty() || m_current == 0)
      return false;
    --m_current;
    return true;
  }
  bool Forward() override
  {
    if (!IsWindow(m_host) || m_current + 1 >= m_history.size())
      return false;
    ++m_current;
    return true;
  }
  std::string Address() override
  {
    return !IsWindow(m_host) || m_history.empty() ? std::string() : m_history[m_current];
  }

private:
  HWND m_host;
  std::vector<std::string> m_history;
  size_t m_current = 0;
};

}  // namespace

PlatformWebView* nullplat::CreateWebView(HWND host) { return new NullWebView(host); }
