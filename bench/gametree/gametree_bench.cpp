// FillGameTreeFrom with 10 000 records in ten groups, icons included (each record's image, the
// desktop asked once per distinct program file), beside its anchor: a bare GtkTreeStore behind a
// GtkTreeView filled with the same 10 000 texts in the same shape, without icons. Both fills run
// in a realised window on the display and are followed by the same layout pass. The lobby's
// fill looks its clients up in a real program folder and a user's game library, as a packaged
// lobby does: of the forty programs, twenty are in the program folder, ten in the library and
// ten not installed.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lobby/screens/game_tree.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/window.h"

using namespace lobby;

namespace {

constexpr int kRecords = 10000;
constexpr int kGroups = 10;

std::vector<GameListItem> MakeList()
{
  std::vector<GameListItem> list(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    GameListItem& g = list[size_t(i)];
    g = GameListItem{};
    g.byId = PROTOCOL_SERVERLIST_ITEM;
    g.byKind = i % (kRecords / kGroups) == 0 ? 1 : 0;
    std::string name = Utf8ToGbk(g.byKind ? "游戏分组" + std::to_string(i) : "斗地主" + std::to_string(i) + "(" + std::to_string(i % 300) + ")");
    // Forty distinct client programs, as a large platform has.
    std::string path = "games\\G" + std::to_string(i % 40) + "\\G" + std::to_string(i % 40) + "Client.exe";
    memcpy(g.szName, name.data(), std::min(name.size(), sizeof g.szName - 1));
    if (!g.byKind)
      memcpy(g.szPath, path.data(), std::min(path.size(), sizeof g.szPath - 1));
  }
  return list;
}

const std::vector<GameListItem>& List()
{
  static std::vector<GameListItem> list = MakeList();
  return list;
}

// The program folder and the user's library, made once for the run (native paths).
struct Folders {
  std::string base, program, library;  // program and library in Windows form
  Folders()
  {
    char tmpl[] = "/tmp/hg-bench-tree-XXXXXX";
    base = mkdtemp(tmpl);
    for (int g = 0; g < 30; ++g) {
      std::string root = base + (g < 20 ? "/prog" : "/lib");
      std::string folder = root + "/games/G" + std::to_string(g);
      std::filesystem::create_directories(folder);
      std::string file = folder + "/G" + std::to_string(g) + "Client";
      std::ofstream(file) << "#!/bin/sh\n";
      chmod(file.c_str(), 0755);
    }
    std::filesystem::create_directories(base + "/prog/games/G30");  // its folder made, the program missing
    WinPathFromNative(base + "/prog", program);
    WinPathFromNative(base + "/lib", library);
  }
  ~Folders() { std::filesystem::remove_all(base); }
};

const Folders& BenchFolders()
{
  static Folders folders;
  return folders;
}

HWND Owner()
{
  static HWND owner = [] {
    RegisterWindowClass("GameTreeBench", DefWindowProcA, 0);
    return CreateMainWindow("GameTreeBench", "bench", 0, 0, 800, 900);
  }();
  return owner;
}

void Pump()
{
  while (gtk_events_pending())
    gtk_main_iteration_do(FALSE);
}

GameIcons Icons()
{
  GameIcons icons;
  for (auto [icon, colour] : {std::pair{&icons.icon101, 0x30}, {&icons.icon102, 0x60}, {&icons.icon103, 0x90},
                              {&icons.icon104, 0xC0}})
    icon->assign(16 * 16 * 4, BYTE(colour));
  return icons;
}

void BM_FillGameTree(benchmark::State& state)
{
  HWND tree = CreateTreeView(Owner(), kGameTreeId, kGameTreeX, kGameTreeY, kGameTreeWidth, 600);
  if (!tree) {
    state.SkipWithError("no tree control (no display?)");
    return;
  }
  const GameIcons icons = Icons();
  Pump();
  for (auto _ : state) {
    FillGameTreeFrom(tree, icons, List().data(), List().size(), BenchFolders().program, false, BenchFolders().library);
    Pump();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  DestroyWindow(tree);
  Pump();
}
BENCHMARK(BM_FillGameTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The anchor: the same shape and texts (converted to UTF-8 as any GTK program must) into a bare
// store, no icons.
void BM_BareGtkTreeStore(benchmark::State& state)
{
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(scrolled, kGameTreeWidth, 600);
  GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", gtk_cell_renderer_text_new(), "text", 0,
                                              nullptr);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  gtk_widget_show_all(window);
  Pump();
  const GameTreePlan plan = PlanGameTree(List().data(), List().size());
  for (auto _ : state) {
    gtk_tree_store_clear(store);
    std::vector<GtkTreeIter> iters(plan.entries.size());
    for (size_t k = 0; k < plan.entries.size(); ++k) {
      const GameTreeEntry& e = plan.entries[k];
      gtk_tree_store_append(store, &iters[k], e.parent >= 0 ? &iters[size_t(e.parent)] : nullptr);
      gtk_tree_store_set(store, &iters[k], 0, GbkToUtf8(e.text).c_str(), -1);
    }
    for (int g : plan.expanded) {
      GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &iters[size_t(g)]);
      gtk_tree_view_expand_row(GTK_TREE_VIEW(view), path, FALSE);
      gtk_tree_path_free(path);
    }
    Pump();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  gtk_widget_destroy(window);
  g_object_unref(store);
  Pump();
}
BENCHMARK(BM_BareGtkTreeStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
  if (!PlatformInit() || !gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "bench_gametree needs a display (run it under xvfb-run)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
