// One login and a game list of 10 000 items over loopback, from RequestLogin to the
// complete-list message, beside raw loopback transfers of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include "base/log.h"
#include "lobby/session/main_thread.h"
#include "platform/path.h"
#include "platform/secret_store.h"
#include "tools/devserver/devserver.h"

using namespace lobby;

namespace {

constexpr int kItems = 10000;
// The bytes of the exchange: login request and list request up, login reply and list down.
constexpr size_t kUp1 = LOGIN_REQUEST_SIZE, kDown1 = 61, kUp2 = LIST_REQUEST_SIZE;
constexpr size_t kDown2 = 1 + kItems * sizeof(GameListItem) + 1;

class Screens : public NullSessionScreens {
public:
  std::string GetAccountText() override { return "player01"; }
  std::string GetPasswordText() override { return "123456"; }
  bool PostToWindow(HWND, UINT msg, WPARAM, LPARAM) override
  {
    lists += msg == WM_HG_GAMELIST_COMPLETE;
    return true;
  }
  int lists = 0;
};

struct TempFolder {
  TempFolder()
  {
    char tmpl[] = "/dev/shm/hgbenchXXXXXX";
    native = mkdtemp(tmpl);
    WinPathFromNative(native, win);
  }
  ~TempFolder() { std::filesystem::remove_all(native); }
  std::string native, win;
};

void BM_SessionLoginAndList(benchmark::State& state)
{
  TempFolder folder;
  SetSecretServiceAllowed(false);
  DevServerOptions options;
  options.loginPort = 0;
  options.createPort = 0;
  options.listItems = kItems;
  DevServer server(options);
  server.Accounts().push_back(DevAccount{});
  DevAccount& account = server.Accounts().back();
  account.name = "player01";
  account.password = "123456";
  std::string error;
  if (!server.Listen(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::atomic<bool> stop{false};
  std::thread serving([&] { server.Run(stop); });

  Screens screens;
  MainThread session;
  session.SetScreens(&screens);
  session.SetFolders(folder.win.c_str(), folder.win.c_str());
  session.SetSite(DEFAULT_SITE_NAME, "http://127.0.0.1:58887");
  session.TestMode = 1;
  session.SetTestServer("127.0.0.1");
  session.SetPortOverride(server.LoginPort());
  session.Prepare();
  session.FetchSealKey();

  for (auto _ : state) {
    int before = screens.lists;
    session.RequestLogin();
    while (screens.lists == before) {
      std::this_thread::yield();  // the server runs on the same two cores
      session.RunStep();
      if (session.GetState() == MainThread::IDLE && screens.lists == before) {
        state.SkipWithError("the login or the list failed");
        break;
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUp1 + kDown1 + kUp2 + kDown2));
  stop = true;
  serving.join();
}

// Blocking helpers over the non-blocking sockets.
bool SendAll(SocketHandle s, const BYTE* p, size_t n)
{
  while (n > 0) {
    int sent = 0;
    SocketIo io = SocketSend(s, p, int(n), &sent);
    if (io == SocketIo::WouldBlock) {
      SocketPollItem item{s, false, true};
      SocketPoll(&item, 1, 1000);
      continue;
    }
    if (io != SocketIo::Done)
      return false;
    p += sent;
    n -= size_t(sent);
  }
  return true;
}

bool RecvAll(SocketHandle s, BYTE* p, size_t n)
{
  while (n > 0) {
    int got = 0;
    SocketIo io = SocketRecv(s, p, int(n), &got);
    if (io == SocketIo::WouldBlock) {
      SocketPollItem item{s};
      SocketPoll(&item, 1, 1000);
      continue;
    }
    if (io != SocketIo::Done)
      return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

SocketHandle ConnectLoopback(int port)
{
  SocketHandle s = SocketCreateTcp();
  SocketSetNonBlocking(s);
  SocketConnect(s, SocketLoopbackAddress(), port);
  SocketPollItem item{s, false, true};
  SocketPoll(&item, 1, 1000);
  return s;
}

// A server on its own thread that takes one connection per iteration and plays its part.
template <typename Part>
void RunRaw(benchmark::State& state, Part serverPart, bool echo)
{
  int port = 0;
  SocketHandle listener = SocketListen("127.0.0.1", 0, &port);
  std::atomic<bool> stop{false};
  std::thread serving([&] {
    std::vector<BYTE> buffer(kDown2 + kUp1);
    while (!stop) {
      SocketPollItem item{listener};
      if (SocketPoll(&item, 1, 20) <= 0)
        continue;
      SocketHandle c = SocketAccept(listener, nullptr);
      if (c != INVALID_SOCKET_HANDLE) {
        serverPart(c, buffer.data());
        SocketClose(c);
      }
    }
  });
  std::vector<BYTE> up(kDown2 + kUp1, 0x25), down(kDown2 + kUp1);
  for (auto _ : state) {
    SocketHandle s = ConnectLoopback(port);
    bool ok = SendAll(s, up.data(), kUp1) && RecvAll(s, down.data(), echo ? kUp1 : kDown1) &&
              SendAll(s, up.data(), kUp2) && RecvAll(s, down.data(), echo ? kUp2 : kDown2);
    if (ok && echo)  // the reply and the list go the round trip too
      ok = SendAll(s, up.data(), kDown1 + kDown2) && RecvAll(s, down.data(), kDown1 + kDown2);
    SocketClose(s);
    if (!ok) {
      state.SkipWithError("loopback transfer failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUp1 + kDown1 + kUp2 + kDown2));
  stop = true;
  serving.join();
  SocketClose(listener);
}

// Every byte of the exchange sent to an echo server and read back.
void BM_LoopbackEcho(benchmark::State& state)
{
  RunRaw(state, [](SocketHandle c, BYTE* buffer) {
    for (size_t n : {kUp1, kUp2, kDown1 + kDown2}) {
      if (!RecvAll(c, buffer, n) || !SendAll(c, buffer, n))
        return;
    }
  }, true);
}

// The same exchange with no protocol work at all: requests in, the reply bytes out.
void BM_LoopbackReplay(benchmark::State& state)
{
  RunRaw(state, [](SocketHandle c, BYTE* buffer) {
    if (RecvAll(c, buffer, kUp1) && SendAll(c, buffer, kDown1) && RecvAll(c, buffer, kUp2))
      SendAll(c, buffer, kDown2);
  }, false);
}

struct QuietLog {
  QuietLog()
  {
    // Log lines go nowhere; notices would queue.
    LogSetDirectNotice(false);
  }
} quietLog;

}  // namespace

BENCHMARK(BM_SessionLoginAndList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackEcho)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackReplay)->Unit(benchmark::kMillisecond)->UseRealTime();
