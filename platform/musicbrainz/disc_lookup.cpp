#include "platform/musicbrainz/disc_lookup.h"

#include <QStandardPaths>
#include <QUrl>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/loaded_library.h"
#include "platform/musicbrainz/lookup_module.h"

namespace musicbrainz {

namespace {
constexpr char kModuleName[] = "musicbrainz.so";
}  // namespace

std::string DefaultLookupModule() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  // Never a path from wherever the program happens to run.
  if (failed || !program.is_absolute()) return {};
  const std::filesystem::path folder = program.parent_path();
  // Installed, the module is in the private library folder under the program's prefix; in
  // its build folder, under the program's own folder.
  const std::filesystem::path installed = (folder / TIVRAL_MODULE_FROM_PROGRAM / kModuleName).lexically_normal();
  const std::filesystem::path built = folder / TIVRAL_MODULE_FOLDER / kModuleName;
  if (!std::filesystem::exists(installed, failed) && std::filesystem::exists(built, failed)) return built;
  return installed;
}

std::unique_ptr<DiscLookup> StartDiscLookup(const std::string& module, const LookupSettings& settings, NamesFound found,
                                            std::string& error) {
  if (module.empty()) {
    error = "cannot find the lookup's module: the program cannot tell where it is itself";
    return nullptr;
  }
  const char* const names[] = {kStartLookupName};
  void* start = nullptr;
  platform::LoadedLibrary loaded = platform::OpenLibrary(module.c_str(), names, &start, 1);
  error = std::move(loaded.error);
  if (!error.empty()) return nullptr;
  // Kept loaded: Qt's network module does not unload cleanly, and the lookup is made once.
  return std::unique_ptr<DiscLookup>(reinterpret_cast<StartLookupFunction*>(start)(settings, std::move(found)));
}

std::string DefaultCacheFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return base.isEmpty() ? std::string() : (base + QStringLiteral("/tivral")).toStdString();
}

bool UsableServer(const std::string& server) {
  const QUrl url(QString::fromStdString(server), QUrl::StrictMode);
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) &&
         !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

}  // namespace musicbrainz
