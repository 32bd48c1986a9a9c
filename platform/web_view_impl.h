// Inside the platform layer: what a backend's web view does; web_view.cpp checks addresses and
// converts text before calling it.
#pragma once
#include <string>

struct PlatformWebView {
  virtual ~PlatformWebView() = default;
  virtual void Load(const std::string& utf8Address) = 0;  // an http or https address
  virtual bool Back() = 0;
  virtual bool Forward() = 0;
  virtual std::string Address() = 0;  // UTF-8; empty before the first load
};

// An http or https address with a host (compared without regard to case).
bool IsWebAddress(const std::string& utf8);
