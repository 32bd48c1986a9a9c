/*
 * Finds or makes the key that seals saved passwords, and reports where it is kept. LoadSealKey
 * asks the Secret Service first, if that is allowed and a session bus is found, with one Deadline
 * covering both lookup and store. A key the service lacks is taken from the key file or made at
 * random, then stored there. When the service cannot answer or refuses a new random key,
 * FromKeyFile reads the file or creates it. The key passes through the caller's buffer all the
 * way.
 */
#include "platform/secret_store.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/path.h"

const char SEAL_KEY_FILE_NAME[] = "SealKey.bin";

namespace {

// Atomic, so it can be changed while LoadSealKey runs on another thread.
std::atomic<bool> g_serviceAllowed{true};

const SecretSchema* KeySchema()
{
  static const SecretSchema schema = {
      "org.hallgate.SealKey", SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}
const char kPurpose[] = "saved-password";

// Only ask the session bus when there is one; without it GLib would try to start one.
bool SessionBusPresent()
{
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address)
    return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime)
    return false;
  struct stat st;
  std::string bus = std::string(runtime) + "/bus";
  return stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string ToHex(const BYTE* key)
{
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < SEAL_KEY_SIZE; ++i) {
    hex += digits[key[i] >> 4];
    hex += digits[key[i] & 15];
  }
  return hex;
}

// Takes exactly 64 digits, lower case as ToHex writes them; "a7" gives 10 * 16 + 7 = 167. A bad
// digit can leave key partly written, so its content counts only on true.
bool FromHex(const char* hex, BYTE* key)
{
  if (!hex || strlen(hex) != 2 * SEAL_KEY_SIZE)
    return false;
  for (size_t i = 0; i < SEAL_KEY_SIZE; ++i) {
    unsigned v = 0;
    for (int j = 0; j < 2; ++j) {
      char c = hex[2 * i + size_t(j)];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0)
        return false;
      v = v * 16 + unsigned(d);
    }
    key[i] = BYTE(v);
  }
  return true;
}

// Cancels the calls given its token once the time limit has passed (a negative limit: never).
class Deadline {
public:
  explicit Deadline(int limitMs) : m_cancel(g_cancellable_new())
  {
    // At the limit wait_for returns false, as m_done is still unset, and the token is cancelled.
    // With a negative limit no thread is started.
    if (limitMs >= 0)
      m_timer = std::thread([this, limitMs] {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_done; }))
          g_cancellable_cancel(m_cancel);
      });
  }
  ~Deadline()
  {
    {
      // Setting m_done under the lock keeps the timer from missing the wake-up between its test
      // and its wait. The join must come before the token is released, since the timer uses it.
      std::lock_guard<std::mutex> g(m_lock);
      m_done = true;
    }
    m_changed.notify_all();
    if (m_timer.joinable())
      m_timer.join();
    g_object_unref(m_cancel);
  }
  GCancellable* Token() const { return m_cancel; }
  bool Passed() const { return g_cancellable_is_cancelled(m_cancel); }

private:
  GCancellable* m_cancel;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_done = false;
  std::thread m_timer;
};

enum class Lookup { Found, Missing, Unavailable };

Lookup ServiceLookup(BYTE* key, GCancellable* cancel)
{
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(KeySchema(), cancel, &error, "purpose", kPurpose, nullptr);
  if (error) {
    g_error_free(error);
    return Lookup::Unavailable;
  }
  // No stored secret (null) and one that is not a valid key both count as Missing, so LoadSealKey
  // goes on to store one.
  bool ok = FromHex(secret, key);
  if (secret)
    secret_password_free(secret);
  return ok ? Lookup::Found : Lookup::Missing;
}

bool ServiceStore(const BYTE* key, GCancellable* cancel)
{
  std::string hex = ToHex(key);
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(KeySchema(), SECRET_COLLECTION_DEFAULT, "HallGate saved-password key",
                                           hex.c_str(), cancel, &error, "purpose", kPurpose, nullptr);
  WipeBytes(hex.data(), hex.size());
  if (error)
    g_error_free(error);
  return ok && !error;
}

bool ReadKeyFile(const std::string& path, BYTE* key)
{
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // One byte more than a key, so a longer file reads as 33 bytes and is refused rather than cut to
  // 32.
  BYTE buffer[SEAL_KEY_SIZE + 1];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  bool ok = n == ssize_t(SEAL_KEY_SIZE);
  if (ok)
    memcpy(key, buffer, SEAL_KEY_SIZE);
  WipeBytes(buffer, sizeof buffer);
  return ok;
}

// Creates the key file with mode 0600 without ever replacing one another process has just made:
// the key is written to a private temporary file that is then linked to the name.
bool CreateKeyFile(const std::string& path, const BYTE* key, bool replace)
{
  std::string tmp = path + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0)
    return false;
  // Synced before it gets its final name, so that name does not show a half-written key.
  bool ok = fchmod(fd, 0600) == 0 && write(fd, key, SEAL_KEY_SIZE) == ssize_t(SEAL_KEY_SIZE) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // link fails with EEXIST when the name is taken, which FromKeyFile looks for; rename replaces
  // the file and is used for a damaged one.
  if (ok)
    ok = replace ? rename(tmp.c_str(), path.c_str()) == 0 : link(tmp.c_str(), path.c_str()) == 0;
  // After a link this drops the second name, after a failure the leftover; after a rename there is
  // nothing to remove.
  unlink(tmp.c_str());
  return ok;
}

SealKeyStore FromKeyFile(const std::string& path, BYTE* key)
{
  if (ReadKeyFile(path, key))
    return SealKeyStore::KeyFile;
  struct stat st;
  bool damaged = stat(path.c_str(), &st) == 0;  // there, but not a key: nothing it sealed can be opened
  RandomBytes(key, SEAL_KEY_SIZE);
  if (CreateKeyFile(path, key, damaged))
    return SealKeyStore::KeyFile;
  // Another process may have created it in the meantime.
  if (errno == EEXIST && ReadKeyFile(path, key))
    return SealKeyStore::KeyFile;
  WipeBytes(key, SEAL_KEY_SIZE);
  return SealKeyStore::None;
}

}  // namespace

void SetSecretServiceAllowed(bool allowed)
{
  g_serviceAllowed = allowed;
}

SealKeyStore LoadSealKey(const char* keyFolder, BYTE key[SEAL_KEY_SIZE], std::string* keyFile, int serviceLimitMs,
                         bool* serviceTimedOut)
{
  if (serviceTimedOut)
    *serviceTimedOut = false;
  if (!SealReady())
    return SealKeyStore::None;
  std::string winPath = std::string(keyFolder ? keyFolder : "") + "\\" + SEAL_KEY_FILE_NAME;
  std::string path;
  bool havePath = NativePath(winPath.c_str(), path);
  if (keyFile)
    *keyFile = winPath;

  if (g_serviceAllowed && SessionBusPresent()) {
    Deadline deadline(serviceLimitMs);
    Lookup found = ServiceLookup(key, deadline.Token());
    if (found == Lookup::Found)
      return SealKeyStore::SecretService;
    if (found == Lookup::Missing) {
      // A key file left from a run without the service moves into the service, so what it
      // sealed stays readable.
      bool fromFile = havePath && ReadKeyFile(path, key);
      if (!fromFile)
        RandomBytes(key, SEAL_KEY_SIZE);
      // The file is deleted only once the service has the key; until then it may be the sole copy.
      if (ServiceStore(key, deadline.Token())) {
        if (fromFile)
          unlink(path.c_str());
        return SealKeyStore::SecretService;
      }
      // The service did not take the key, but it is already loaded from the file.
      if (fromFile)
        return SealKeyStore::KeyFile;
    }
    if (deadline.Passed() && serviceTimedOut)
      *serviceTimedOut = true;
  }
  if (!havePath)
    return SealKeyStore::None;
  return FromKeyFile(path, key);
}
