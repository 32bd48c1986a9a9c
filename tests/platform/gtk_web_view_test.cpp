// The GTK web view under Xvfb against a loopback page server run by the test: navigation, back
// and forward change the page; only web addresses load (a page that sends itself to a local
// file stays where it is, a redirect off the web shows nothing); a crashed web process is
// survived; a view that could not be made, or whose host is gone, keeps every call silent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>

#include "platform/msgbox.h"
#include "platform/web_view.h"
#include "platform_test_util.h"

namespace {

// A tiny HTTP/1.0 server on 127.0.0.1 that serves a few pages and notes what was asked for.
class PageServer {
public:
  PageServer()
  {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_fd, 16);
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~PageServer()
  {
    m_stop = true;
    m_thread.join();
    close(m_fd);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  bool Asked(const std::string& path)
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& p : m_asked)
      if (p == path)
        return true;
    return false;
  }

private:
  static std::string Page(const std::string& path)
  {
    if (path == "/links.html")
      // One link over the whole page that asks for a new window.
      return "<html><body style='margin:0'><a target='_blank' href='/outside.html' style='display:block;"
             "width:100%;height:600px;background:#36c'>outside</a><img src='/links.html.png'></body></html>";
    if (path == "/green.html")
      return "<html><body style='margin:0;background:#00aa00;height:2000px'><img src='/green.html.png'></body></html>";
    if (path == "/evil.html")
      // Off to a local file; when that is refused the script goes on to a page of the site.
      return "<html><body><script>location.href='file:///etc/hostname';"
             "setTimeout(function(){location.href='/after.html';},300);</script></body></html>";
    // The picture is asked for once the page is in: the page is then in the history.
    return "<html><head><title>" + path + "</title></head><body>" + path + "<img src='" + path +
           ".png'></body></html>";
  }
  void Serve()
  {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      int c = accept(m_fd, nullptr, nullptr);
      if (c < 0)
        continue;
      std::string req;
      char buf[2048];
      for (int i = 0; i < 100 && req.find("\r\n\r\n") == std::string::npos; ++i) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0)
          continue;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0)
          break;
        req.append(buf, size_t(n));
      }
      std::string path;
      size_t sp = req.find(' ');
      if (sp != std::string::npos)
        path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      {
        std::lock_guard<std::mutex> g(m_lock);
        m_asked.push_back(path);
      }
      // Redirects off the web: to a local file, to a page made of data.
      // (The page of data asks the server for a picture when it is shown.)
      std::string away = path == "/tofile.html" ? "file:///etc/hostname"
                         : path == "/todata.html" ? "data:text/html,<img%20src='http://127.0.0.1:" +
                                                        std::to_string(m_port) + "/fromdata.png'>"
                                                  : "";
      if (!away.empty()) {
        std::string moved = "HTTP/1.0 302 Found\r\nLocation: " + away +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!write(c, moved.data(), moved.size());
        close(c);
        continue;
      }
      // A missing page as a web server says so: a page of its own under the error status.
      const bool missing = path == "/missing.html";
      std::string body = missing ? "<html><body style='margin:0;background:#cc0000;height:2000px'>Error response</body></html>"
                         : path.find(".html") == path.size() - 5 ? Page(path)
                                                                 : "";
      std::string head = std::string(body.empty() || missing ? "HTTP/1.0 404 Not Found\r\n" : "HTTP/1.0 200 OK\r\n") +
                         "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n";
      std::string all = head + body;
      (void)!write(c, all.data(), all.size());
      close(c);
    }
  }

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<std::string> m_asked;
  std::thread m_thread;
};

// The screen's pixels in a rectangle, as raw RGB.
std::string ScreenPixels(const RECT& rc)
{
  std::string cmd = "import -window root -crop " + std::to_string(rc.right - rc.left) + "x" +
                    std::to_string(rc.bottom - rc.top) + "+" + std::to_string(rc.left) + "+" + std::to_string(rc.top) +
                    " -depth 8 rgb:- 2>/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;)
    out.append(buf, n);
  if (p)
    pclose(p);
  return out;
}

// The first widget of a GTK type in a widget's tree, or null.
GtkWidget* FindWidget(GtkWidget* w, const char* type)
{
  if (g_strcmp0(G_OBJECT_TYPE_NAME(w), type) == 0)
    return w;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c && !found; c = c->next)
      found = FindWidget(GTK_WIDGET(c->data), type);
    g_list_free(children);
  }
  return found;
}

// Every pixel is r, g, b.
bool AllOf(const std::string& rgb, int r, int g, int b)
{
  if (rgb.empty() || rgb.size() % 3)
    return false;
  for (size_t i = 0; i < rgb.size(); i += 3)
    if (uint8_t(rgb[i]) != r || uint8_t(rgb[i + 1]) != g || uint8_t(rgb[i + 2]) != b)
      return false;
  return true;
}

// This process's web content processes (its own children, by their ids).
std::vector<pid_t> WebProcesses()
{
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    pid_t pid = atoi(e->d_name);
    if (pid <= 0)
      continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::string name = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    int ppid = 0;
    char state;
    std::istringstream(line.substr(close + 2)) >> state >> ppid;
    if (ppid == getpid() && name.rfind("WebKitWebProces", 0) == 0)
      out.push_back(pid);
  }
  if (d)
    closedir(d);
  return out;
}

}  // namespace

// A desktop whose default browser is a script that notes the addresses it is given. Set up
// before any test: GLib reads the XDG folders once.
struct FakeBrowser : ::testing::Environment {
  void SetUp() override
  {
    char tmpl[] = "/tmp/hg_browser_XXXXXX";
    dir = mkdtemp(tmpl);
    std::string apps = dir + "/data/applications";
    (void)!system(("mkdir -p " + apps + " " + dir + "/config").c_str());
    std::ofstream(apps + "/hg-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=sh -c 'echo \"$1\" >> " << dir
        << "/opened' sh %u\nMimeType=x-scheme-handler/http;\n";
    std::ofstream(dir + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=hg-test-browser.desktop\n";
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      saved.emplace_back(name, getenv(name) ? getenv(name) : "");
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  }
  void TearDown() override
  {
    for (auto& [name, value] : saved)
      value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    (void)!system(("rm -rf " + dir).c_str());
  }
  std::vector<std::pair<std::string, std::string>> saved;
  std::string Opened() const
  {
    std::ifstream f(dir + "/opened");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string dir;
};
FakeBrowser* const g_browser = static_cast<FakeBrowser*>(::testing::AddGlobalTestEnvironment(new FakeBrowser));

TEST(GtkWebView, NavigatesBackAndForwardOverLoopbackAndSurvivesItsFailures)
{
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
  Watchdog dog(120);
  FakeBrowser& browser = *g_browser;
  ASSERT_TRUE(PlatformInit());
  ASSERT_TRUE(RegisterWindowClass("GtkWebTest", RecordingProc, 0));
  HWND main = CreateMainWindow("GtkWebTest", "GtkWeb", 100, 100, 500, 350);
  ASSERT_NE(main, nullptr);
  HWND host = CreateChildWindow(main, 20, 20, 400, 280);
  ASSERT_NE(host, nullptr);
  HWEBVIEW view = WebViewCreate(host);
  ASSERT_NE(view, nullptr);
  PageServer server;

  std::thread driver([&] {
    auto address = [&] { return OnUi(main, [&] { return WebViewGetAddress(view); }); };
    auto go = [&](const std::string& path) {
      EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, server.Url(path).c_str()); }));
      EXPECT_TRUE(WaitFor([&] { return server.Asked(path + ".png") && address() == server.Url(path); }, 20000))
          << path;
    };
    go("/one.html");
    go("/two.html");
    EXPECT_TRUE(OnUi(main, [&] { return WebViewGoBack(view); }));
    EXPECT_TRUE(WaitFor([&] { return address() == server.Url("/one.html"); }));
    // Forward is there once the way back has been gone (a user clicks a moment later).
    EXPECT_TRUE(WaitFor([&] { return OnUi(main, [&] { return WebViewGoForward(view); }); }));
    EXPECT_TRUE(WaitFor([&] { return address() == server.Url("/two.html"); }));

    // Nothing but the web: refused by the call, and refused when the page itself asks.
    EXPECT_FALSE(OnUi(main, [&] { return WebViewNavigate(view, "file:///etc/hostname"); }));
    EXPECT_EQ(address(), server.Url("/two.html"));
    EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, server.Url("/evil.html").c_str()); }));
    EXPECT_TRUE(WaitFor([&] { return server.Asked("/after.html.png"); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return address() == server.Url("/after.html"); }));

    // A server that redirects off the web (to a local file, to a page of data) shows nothing of
    // it: the page of data would ask for its picture.
    for (const char* path : {"/tofile.html", "/todata.html"}) {
      EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, server.Url(path).c_str()); }));
      EXPECT_TRUE(WaitFor([&] { return server.Asked(path); }, 20000)) << path;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_TRUE(address().rfind("file:", 0) != 0) << address();
    }
    EXPECT_FALSE(server.Asked("/fromdata.png"));

    // A link that asks for a new window goes to the desktop's browser; the view stays.
    go("/links.html");
    RECT hostRc{};
    ASSERT_TRUE(OnUi(main, [&] { return GetWindowRect(host, &hostRc); }));
    std::string click = "xdotool mousemove " + std::to_string(hostRc.left + 100) + " " +
                        std::to_string(hostRc.top + 100) + " click 1";
    EXPECT_TRUE(WaitFor([&] {
      (void)!system(click.c_str());
      return browser.Opened().find(server.Url("/outside.html")) != std::string::npos;
    }, 20000)) << browser.Opened();
    EXPECT_FALSE(server.Asked("/outside.html"));
    EXPECT_EQ(address(), server.Url("/links.html"));

    // The web content process dies: the next navigation makes a new view.
    std::vector<pid_t> web = WebProcesses();
    EXPECT_FALSE(web.empty());
    for (pid_t pid : web)
      kill(pid, SIGKILL);
    EXPECT_TRUE(WaitFor([&] {
      for (pid_t pid : web) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (std::getline(stat, line) && line.find(") Z") == std::string::npos)
          return false;  // still running
      }
      return true;
    }));
    go("/three.html");

    // Its host gone, the view does nothing, quietly.
    OnUi(main, [&] { DestroyWindow(host); });
    OnUi(main, [&] { WebViewNavigate(view, server.Url("/four.html").c_str()); });
    EXPECT_FALSE(OnUi(main, [&] { return WebViewGoBack(view); }));
    EXPECT_EQ(address(), "");
    PostMessageA(main, WM_STOP, 0, 0);
  });
  RunMessageLoop(nullptr, {});
  driver.join();
  EXPECT_FALSE(server.Asked("/four.html"));
  WebViewDestroy(view);

  // A view that could not be made keeps every call silent.
  EXPECT_EQ(WebViewCreate(nullptr), nullptr);
  EXPECT_FALSE(WebViewNavigate(nullptr, server.Url("/one.html").c_str()));
  EXPECT_FALSE(WebViewGoBack(nullptr));
  EXPECT_FALSE(WebViewGoForward(nullptr));
  DestroyWindow(main);
}

TEST(GtkWebView, APageRepaintsWhereAWindowPassedOverItAndAFailedLoadIsQuiet)
{
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
  Watchdog dog(120);
  ASSERT_TRUE(PlatformInit());
  ASSERT_TRUE(RegisterWindowClass("GtkWebTest2", RecordingProc, 0));
  HWND main = CreateMainWindow("GtkWebTest2", "GtkWeb2", 100, 100, 500, 350);
  ASSERT_NE(main, nullptr);
  HWND host = CreateChildWindow(main, 20, 20, 400, 280);
  ASSERT_NE(host, nullptr);
  HWEBVIEW view = WebViewCreate(host);
  ASSERT_NE(view, nullptr);
  PageServer server;

  std::thread driver([&] {
    RECT rc{};
    ASSERT_TRUE(OnUi(main, [&] { return GetWindowRect(host, &rc); }));
    RECT inner{rc.left + 40, rc.top + 40, rc.right - 40, rc.bottom - 40};
    EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, server.Url("/green.html").c_str()); }));
    EXPECT_TRUE(WaitFor([&] { return AllOf(ScreenPixels(inner), 0, 0xAA, 0); }, 20000)) << "the page never showed";

    // Things that pass over the page and go: another window, then the lobby's message box, three times.
    // Each comes after the page has been still for a while: the composited page left its hole
    // only then, in most rounds after the first.
    for (int round = 0; round < 4; ++round) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      if (round == 0) {
        HWND over = OnUi(main, [&] {
          return CreateMainWindow("GtkWebTest2", "Over", int(rc.left) + 60, int(rc.top) + 60, 200, 120);
        });
        ASSERT_NE(over, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        OnUi(main, [&] { DestroyWindow(over); });
      } else {
        std::thread box([&] { OnUi(main, [&] { return MessageBoxA(main, "A notice over the page", "OverPage", MB_OK); }); });
        EXPECT_TRUE(WaitFor([] { return system("xdotool search --name '^OverPage$' >/dev/null 2>&1") == 0; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!system("for w in $(xdotool search --name '^OverPage$'); do xdotool windowfocus --sync $w; "
                      "xdotool key --window $w Return; done 2>/dev/null");
        box.join();
      }
      EXPECT_TRUE(WaitFor([&] { return AllOf(ScreenPixels(inner), 0, 0xAA, 0); }, 5000))
          << "a hole stayed in the page (round " << round << ")";
    }
    // The window's own frame drawn again below the page (the engine presents a dirty rectangle).
    std::vector<BYTE> frame(500 * 350 * 4, 0x40);
    for (int i = 0; i < 3; ++i) {
      OnUi(main, [&] {
        PresentRect(main, frame.data(), 500 * 4, 500, 350, RECT{0, 0, 500, 350});
        return true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(AllOf(ScreenPixels(inner), 0, 0xAA, 0)) << "a redraw below left a hole in the page";

    // A small one (a caret's, a hover's) partly below the page: the rest shows, the page stays.
    std::vector<BYTE> spot(500 * 350 * 4, 0x80);
    OnUi(main, [&] {
      PresentRect(main, spot.data(), 500 * 4, 500, 350, RECT{0, 250, 100, 320});
      return true;
    });
    const LONG ox = rc.left - 20, oy = rc.top - 20;  // the main window's client origin
    EXPECT_TRUE(WaitFor([&] { return AllOf(ScreenPixels(RECT{ox + 2, oy + 305, ox + 98, oy + 318}), 0x80, 0x80, 0x80); },
                        3000))
        << "the small repaint did not show";
    EXPECT_TRUE(AllOf(ScreenPixels(RECT{ox + 2, oy + 255, ox + 18, oy + 318}), 0x80, 0x80, 0x80));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(AllOf(ScreenPixels(RECT{ox + 30, oy + 260, ox + 90, oy + 295}), 0, 0xAA, 0))
        << "the small repaint went over the page";

    // A popover of the page (its emoji chooser is one) reaching out below it over the frame: a
    // small repaint there leaves it whole, beside it the repaint shows.
    GtkWidget* label = nullptr;
    GtkWidget* popover = OnUi(main, [&] {
      GtkWidget* top = nullptr;
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l && !top; l = l->next)
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "GtkWeb2") == 0)
          top = GTK_WIDGET(l->data);
      g_list_free(all);
      GtkWidget* page = top ? FindWidget(top, "WebKitWebView") : nullptr;
      if (!page)
        return static_cast<GtkWidget*>(nullptr);
      GtkWidget* p = gtk_popover_new(page);
      GdkRectangle at{150, 240, 1, 1};
      gtk_popover_set_pointing_to(GTK_POPOVER(p), &at);
      gtk_popover_set_position(GTK_POPOVER(p), GTK_POS_BOTTOM);
      gtk_popover_set_modal(GTK_POPOVER(p), FALSE);
      label = gtk_label_new("popover");
      gtk_widget_set_size_request(label, 120, 40);
      gtk_container_add(GTK_CONTAINER(p), label);
      gtk_widget_show(label);
      gtk_popover_popup(GTK_POPOVER(p));
      return p;
    });
    ASSERT_NE(popover, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    GdkRectangle inside{};  // the popover's own face (its shadow shows the frame through)
    ASSERT_TRUE(OnUi(main, [&] {
      int x = 0, y = 0;
      if (!gtk_widget_get_mapped(label) ||
          !gtk_widget_translate_coordinates(label, gtk_widget_get_toplevel(label), 0, 0, &x, &y))
        return false;
      inside = GdkRectangle{x, y, gtk_widget_get_allocated_width(label), gtk_widget_get_allocated_height(label)};
      return true;
    }));
    ASSERT_GT(inside.y + inside.height, 310) << "the popover does not reach below the page";
    const RECT face{ox + inside.x, oy + std::max(inside.y, 302), ox + inside.x + inside.width,
                    oy + inside.y + inside.height};
    const std::string before = ScreenPixels(face);
    std::vector<BYTE> dark(500 * 350 * 4, 0x20);
    OnUi(main, [&] {
      PresentRect(main, dark.data(), 500 * 4, 500, 350, RECT{inside.x - 60, 302, inside.x + inside.width + 60, 348});
      return true;
    });
    EXPECT_TRUE(WaitFor(
        [&] {
          return AllOf(ScreenPixels(RECT{ox + inside.x - 58, oy + 340, ox + inside.x - 40, oy + 346}), 0x20, 0x20, 0x20);
        },
        3000))
        << "the small repaint beside the popover did not show";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ScreenPixels(face) == before) << "the small repaint went over the popover";
    EXPECT_FALSE(AllOf(before, 0x20, 0x20, 0x20));
    OnUi(main, [&] {
      gtk_widget_destroy(popover);
      return true;
    });

    // Nothing listens there: a plain page of ours, without a word of the engine's error page.
    int closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(closed, reinterpret_cast<sockaddr*>(&a), &len);
    close(closed);  // a port nobody listens on
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, refused.c_str()); }));
    EXPECT_TRUE(WaitFor([&] { return !AllOf(ScreenPixels(inner), 0, 0xAA, 0); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the engine's error page would be in by now
    EXPECT_TRUE(AllOf(ScreenPixels(rc), 0xFF, 0xFF, 0xFF)) << "the failed load showed something else";

    // A page the server does not have: our own page as for a failed load, not the server's.
    EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, server.Url("/green.html").c_str()); }));
    EXPECT_TRUE(WaitFor([&] { return AllOf(ScreenPixels(inner), 0, 0xAA, 0); }, 20000));
    EXPECT_TRUE(OnUi(main, [&] { return WebViewNavigate(view, server.Url("/missing.html").c_str()); }));
    EXPECT_TRUE(WaitFor([&] { return server.Asked("/missing.html") && !AllOf(ScreenPixels(inner), 0, 0xAA, 0); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(AllOf(ScreenPixels(rc), 0xFF, 0xFF, 0xFF)) << "the server's error page showed";
    PostMessageA(main, WM_STOP, 0, 0);
  });
  RunMessageLoop(nullptr, {});
  driver.join();
  WebViewDestroy(view);
  DestroyWindow(main);
}
