// hallgate-skin: draws the default skin and lays out a program folder.
//
//   hallgate-skin [--manifest FILE] [--preview SHEET.png] [--installed-site FILE] [FOLDER]
//
// FOLDER receives the pictures (each with its twin at twice the size), sounds, lists, animation
// files, sprite pack, icons and the demo site file (test mode); --installed-site writes the
// site file of an installed program folder (not in test mode). --preview writes a contact sheet of everything. --manifest writes the
// picture list with pixel checksums (and FILE.scramble, the pictures the packer scrambles).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/skin/canvas.h"
#include "tools/skin/skin.h"

int main(int argc, char** argv) {
  std::string folder, preview, manifest, installedSite;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) {
      preview = argv[++i];
    } else if (!std::strcmp(argv[i], "--manifest") && i + 1 < argc) {
      manifest = argv[++i];
    } else if (!std::strcmp(argv[i], "--installed-site") && i + 1 < argc) {
      installedSite = argv[++i];
    } else if (argv[i][0] == '-' || !folder.empty()) {
      std::fprintf(stderr, "usage: hallgate-skin [--manifest FILE] [--preview SHEET.png] [--installed-site FILE] [FOLDER]\n");
      return 2;
    } else {
      folder = argv[i];
    }
  }
  if (folder.empty() && preview.empty() && manifest.empty() && installedSite.empty()) {
    std::fprintf(stderr, "usage: hallgate-skin [--manifest FILE] [--preview SHEET.png] [--installed-site FILE] [FOLDER]\n");
    return 2;
  }
  if (!installedSite.empty() && !skin::WriteInstalledSiteFile(installedSite))
    return 1;
  if (folder.empty() && preview.empty() && manifest.empty())
    return 0;
  skin::Skin s = skin::BuildSkin();
  // The same art at twice the size, for screens of scale 2 and more.
  skin::Skin twins;
  if (!folder.empty() || !manifest.empty()) {
    skin::SetDrawScale(2);
    twins = skin::BuildSkin();
    skin::SetDrawScale(1);
  }
  if (!folder.empty() && (!skin::WriteProgramFolder(s, folder) || !skin::WriteTwins(s, twins, folder)))
    return 1;
  if (!manifest.empty() && !skin::WriteManifest(s, manifest, &twins))
    return 1;
  if (!preview.empty() && !skin::WritePreview(s, preview))
    return 1;
  return 0;
}
