// hallgate-indexgen [folder]: reads LoginScript\PicList.ini, SndList.ini and AniList.ini of the
// folder (default: the current one) with the generate flag, so that the binary indexes, the
// regenerated lists and the id headers are written into its "生成" folder. Quiet on success;
// on failure the reader's message goes to standard error and the exit code is 1.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "media/pic_manager.h"
#include "platform/gbk.h"
#include "platform/path.h"

int main(int argc, char** argv)
{
  if (argc > 2 || (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))) {
    fprintf(stderr, "usage: hallgate-indexgen [folder]\n");
    return 2;
  }
  if (argc == 2) {
    std::error_code ec;
    std::filesystem::current_path(argv[1], ec);
    if (ec) {
      fprintf(stderr, "hallgate-indexgen: cannot enter %s: %s\n", argv[1], ec.message().c_str());
      return 2;
    }
  }
  // The generator skips a file it cannot create; stale outputs are removed first so that a
  // missing one is noticed.
  const char* const outputs[] = {"生成\\生成PICIDX.BIN", "生成\\生成SNDIDX.BIN", "生成\\生成ANIIDX.BIN"};
  for (const char* out : outputs)
    if (FileExists(out))
      DeleteFileWin(out);

  PicManager manager;
  bool ok = manager.InitManager() && manager.ReadPicList("LoginScript\\PicList.ini", 0, true) &&
            manager.ReadSndList("LoginScript\\SndList.ini", 0, true) &&
            manager.ReadAniList("LoginScript\\AniList.ini", 0, true);
  if (!ok) {
    fprintf(stderr, "hallgate-indexgen: %s\n", GbkToUtf8(manager.LastError()).c_str());
    return 1;
  }
  for (const char* out : outputs)
    if (!FileExists(out)) {
      fprintf(stderr, "hallgate-indexgen: could not write %s\n", GbkToUtf8(out).c_str());
      return 1;
    }
  return 0;
}
