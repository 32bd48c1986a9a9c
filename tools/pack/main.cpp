// hallgate-pack: the packing tool. Scrambles picture files the way the loaders descramble
// them, and makes update packages with their signed manifests, and checks them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/downctrl/package.h"
#include "components/downctrl/packer.h"
#include "media/image_file.h"
#include "media/scramble.h"
#include "platform/image_codec.h"

namespace {

// Runs one packing command per call: main picks a function by the command's name and argument
// count, and anything else gets the usage text. A picture that has been scrambled is read back
// from disk, descrambled and compared with the original before success is reported. For a package,
// the folder is first packed into an archive, then the manifest is made from that archive and
// signed. Failures end in Fail, which prints the reason; exit codes are 0 for success, 1 for
// failure and 2 for wrong usage.
int Usage()
{
  fputs("usage:\n"
        "  hallgate-pack scramble IN OUT         scramble a picture (JPEG files are copied unchanged)\n"
        "  hallgate-pack check SCRAMBLED ORIGINAL  descramble SCRAMBLED and compare it with ORIGINAL\n"
        "  hallgate-pack keygen [--force] SECRET PUBLIC\n"
        "      make an Ed25519 key pair (SECRET is written mode 0600; an existing SECRET is kept\n"
        "      unless --force is given)\n"
        "  hallgate-pack tar FOLDER OUT.tar.gz   pack the contents of FOLDER\n"
        "  hallgate-pack package SECRET FOLDER NAME.tar.gz VERSION\n"
        "      tar, then write the signed manifest NAME.manifest and NAME.manifest.sig beside it\n"
        "  hallgate-pack manifest SECRET NAME.tar.gz VERSION   the signed manifest of an archive\n"
        "  hallgate-pack verify PUBLIC NAME.tar.gz   check an archive against its manifest\n",
        stderr);
  return 2;
}

int Fail(const std::string& why)
{
  fprintf(stderr, "hallgate-pack: %s\n", why.c_str());
  return 1;
}

bool ReadBytes(const std::string& path, std::string& out)
{
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  // An empty file gives an empty string and still counts as read.
  out = ss.str();
  return true;
}

bool WriteBytes(const std::string& path, const void* data, size_t size)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), std::streamsize(size));
  // A failed open also makes the write fail, so this one test covers both.
  return bool(f);
}

// The loaders leave any path containing ".JPG" (in any case) alone.
bool IsJpegName(std::string name)
{
  // Only ASCII letters are raised, in the function's own copy of the name. The search then matches
  // anywhere: "a.jpg.bak" counts as JPEG, "a.jpeg" does not.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return name.find(".JPG") != std::string::npos;
}

bool Decode(const std::string& path, DecodedImage& img, std::string& err)
{
  std::string bytes;
  if (!ReadBytes(path, bytes)) {
    err = "cannot read " + path;
    return false;
  }
  // Success promises at least one frame, which the callers rely on when they take frames[0]. Later
  // frames of an animated picture are not asked for.
  if (!DecodeImage(bytes.data(), bytes.size(), img, ImageFrames::First, err) || img.frames.empty()) {
    err = path + ": " + err;
    return false;
  }
  return true;
}

// Descrambles the packed file as the loader does and compares with the original pixels.
bool CheckScrambled(const std::string& packed, const DecodedImage& original, std::string& err)
{
  std::string bytes;
  if (!ReadBytes(packed, bytes)) {
    err = "cannot read " + packed;
    return false;
  }
  auto bitmap = OpenImageMemory(bytes.data(), bytes.size(), false);
  if (!bitmap) {
    err = packed + " is not a picture";
    return false;
  }
  // Goes by the file's name, as Scramble does: a JPEG was copied unchanged, and descrambling it
  // would spoil it.
  if (!IsJpegName(packed)) Descramble(bitmap.get());
  // Must come before the loop, which indexes the bitmap by the original's pixel count and would
  // run past the end of a smaller one.
  if (bitmap->GetWidth() != original.width || bitmap->GetHeight() != original.height) {
    err = packed + ": size differs from the original";
    return false;
  }
  const DWORD* p = bitmap->LockBits();
  const std::vector<DWORD>& o = original.frames[0].pixels;
  for (size_t i = 0; i < o.size(); ++i) {
    // Whole DWORDs are compared, so a difference in any of the four bytes counts. The index runs
    // row by row: in a picture 100 wide, pixel 130 is x = 30, y = 1.
    if (p[i] != o[i]) {
      err = packed + ": pixel " + std::to_string(i) + " differs after descrambling";
      return false;
    }
  }
  return true;
}

int Scramble(const std::string& in, const std::string& out)
{
  std::string err;
  // A JPEG name on either side is enough for a plain byte copy, without decoding or the check that
  // follows scrambling.
  if (IsJpegName(in) || IsJpegName(out)) {
    std::string bytes;
    if (!ReadBytes(in, bytes) || !WriteBytes(out, bytes.data(), bytes.size())) return Fail("cannot copy " + in);
    return 0;
  }
  DecodedImage img;
  if (!Decode(in, img, err)) return Fail(err);
  // Scrambling works in place, so it gets a copy; img must keep the original pixels for
  // CheckScrambled below.
  std::vector<DWORD> px = img.frames[0].pixels;
  ScrambleImageBytes(px.data(), img.width, img.height, img.width * 4);
  std::vector<BYTE> png;
  // PNG is lossless. A lossy format would alter the scrambled pixels, and descrambling could not
  // bring the picture back.
  if (!EncodePng(px.data(), img.width, img.height, img.width * 4, png)) return Fail("cannot encode " + out);
  if (!WriteBytes(out, png.data(), png.size())) return Fail("cannot write " + out);
  if (!CheckScrambled(out, img, err)) return Fail(err);
  return 0;
}

int Check(const std::string& packed, const std::string& original)
{
  std::string err;
  DecodedImage img;
  if (!Decode(original, img, err)) return Fail(err);
  if (!CheckScrambled(packed, img, err)) return Fail(err);
  printf("%s descrambles to %s\n", packed.c_str(), original.c_str());
  return 0;
}

int Tar(const std::string& folder, const std::string& out)
{
  std::string err;
  std::vector<downctrl::PackEntry> entries;
  // The archive is written only if the whole folder could be collected.
  if (!downctrl::CollectFolder(folder, entries, err) || !downctrl::WriteTarGz(out, entries, err)) return Fail(err);
  return 0;
}

// A version is a positive decimal number; a new package's must not be lower than the last.
bool ParseVersion(const std::string& text, uint64_t& version)
{
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  unsigned long long v = strtoull(text.c_str(), &end, 10);
  // Testing the first character refuses "0", "007", " 7" and "-1", the last of which strtoull
  // would wrap to a huge number. *end refuses "12a", and errno refuses values above
  // 18446744073709551615.
  if (text.empty() || text[0] < '1' || text[0] > '9' || *end || errno != 0) return false;
  version = v;
  return true;
}

int Manifest(const std::string& secret, const std::string& archive, const std::string& versionText)
{
  std::string err, manifestPath, name;
  uint64_t version = 0;
  // The version and the archive's name are checked before the secret key is read.
  if (!ParseVersion(versionText, version)) return Fail("the version must be a positive number: " + versionText);
  if (!downctrl::ManifestPathOf(archive, manifestPath, name)) return Fail(archive + ": a package is named NAME.tar.gz");
  unsigned char seed[32];
  if (!downctrl::ReadKeyFile(secret, seed, err)) return Fail(err);
  downctrl::Manifest m;
  // The manifest describes the archive as it is on disk, so the archive must be finished by now.
  // Nothing is signed if it cannot be described.
  bool ok = downctrl::ManifestOfArchive(archive, name, version, m, err) && downctrl::WriteSignedManifest(manifestPath, m, seed, err);
  memset(seed, 0, sizeof seed);
  return ok ? 0 : Fail(err);
}

int Verify(const std::string& pub, const std::string& archive)
{
  std::string err;
  unsigned char pk[32];
  downctrl::Manifest m;
  if (!downctrl::ReadKeyFile(pub, pk, err) || !downctrl::CheckPackage(archive, pk, m, err)) return Fail(err);
  // The casts match %llu, since uint64_t may be a different type of the same size.
  printf("%s: package %s, version %llu, %llu bytes, manifest and signature good\n", archive.c_str(), m.package.c_str(),
         (unsigned long long)m.version, (unsigned long long)m.size);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  std::vector<std::string> a(argv + 2, argv + argc);
  std::string err;
  if (cmd == "scramble" && a.size() == 2) return Scramble(a[0], a[1]);
  if (cmd == "check" && a.size() == 2) return Check(a[0], a[1]);
  // With three arguments the first must be --force; otherwise the command falls through to the
  // usage text.
  if (cmd == "keygen" && (a.size() == 2 || (a.size() == 3 && a[0] == "--force"))) {
    bool force = a.size() == 3;
    // force serves as the index offset: 0 takes a[0] and a[1], 1 skips the flag and takes a[1] and
    // a[2].
    return downctrl::MakeKeyPair(a[force], a[force + 1], force, err) ? 0 : Fail(err);
  }
  if (cmd == "tar" && a.size() == 2) return Tar(a[0], a[1]);
  if (cmd == "manifest" && a.size() == 3) return Manifest(a[0], a[1], a[2]);
  if (cmd == "verify" && a.size() == 2) return Verify(a[0], a[1]);
  if (cmd == "package" && a.size() == 4) {
    uint64_t version;
    // Checked before Tar, although Manifest parses it again, so that a bad version does not cost
    // an archive already written.
    if (!ParseVersion(a[3], version)) return Fail("the version must be a positive number: " + a[3]);
    int r = Tar(a[1], a[2]);
    // If Tar fails its code is returned and no manifest is made.
    return r != 0 ? r : Manifest(a[0], a[2], a[3]);
  }
  return Usage();
}
