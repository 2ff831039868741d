/*
 * Turns the manifest JSON into a Release, or into nullopt when its version is not newer.
 * newer_release() reads version, notes and date first, compares the versions and only then looks
 * for the download entry, so a manifest without a download for this system is an error only when
 * it offers an update.
 */
#include "updater/manifest.hpp"

#include "updater/pub_date.hpp"

namespace vantor::updater {
namespace {

// A missing key and a JSON null both give nullopt, an empty string counts as present, and another
// type is an error.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return Error{std::string("the release manifest's `") + key + "` is not a text"};
  return it->get<std::string>();
}

Result<std::string> required_text(const Json& object, const char* key) {
  auto text = optional_text(object, key);
  if (!text) return std::move(text).error();
  if (!*text) return Error{"the release manifest has no `" + std::string(key) + "`"};
  // The first dereference opens the Result, the second the optional; both were checked above.
  return std::move(**text);
}

// The object carrying `url` and `signature` for this system.
Result<const Json*> download_entry(const Json& manifest, std::string_view target, std::string_view installer_kind) {
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end()) return &manifest;
  if (!platforms->is_object()) return Error{"the release manifest's `platforms` is not an object"};
  // The more specific key wins: "linux-x86_64" with kind "bin" tries "linux-x86_64-bin" before
  // "linux-x86_64". A found entry that is not an object fails at once, without trying the next
  // key.
  for (std::string key : {std::string(target) + "-" + std::string(installer_kind), std::string(target)}) {
    auto entry = platforms->find(key);
    if (entry == platforms->end()) continue;
    if (!entry->is_object()) return Error{"the release manifest's entry for " + key + " is not an object"};
    // Points into `manifest`, which must outlive the result.
    return &*entry;
  }
  return Error{"the release manifest has no entry for the platform " + std::string(target)};
}

}  // namespace

Result<std::optional<Release>> newer_release(const Json& manifest, const Version& current, std::string_view target,
                                             std::string_view installer_kind) {
  if (!manifest.is_object()) return Error{"the release manifest is not a JSON object"};
  auto version_text = required_text(manifest, "version");
  if (!version_text) return std::move(version_text).error();
  // Tags are often written with a leading "v".
  if (version_text->starts_with('v')) version_text->erase(0, 1);
  auto version = Version::parse(*version_text);
  if (!version) return Error{"the release manifest's version is not a semantic version: " + *version_text};

  Release release;
  release.version = *version;
  auto notes = optional_text(manifest, "notes");
  if (!notes) return std::move(notes).error();
  release.notes = std::move(*notes);
  auto pub_date = optional_text(manifest, "pub_date");
  if (!pub_date) return std::move(pub_date).error();
  if (*pub_date) {
    // Runs before the version comparison, so an unreadable date fails even for a release that is
    // not newer.
    release.date = format_pub_date(**pub_date);
    if (!release.date) return Error{"the release manifest's pub_date is not an RFC 3339 time: " + **pub_date};
  }
  if (!is_newer(release.version, current)) return std::nullopt;

  auto entry = download_entry(manifest, target, installer_kind);
  if (!entry) return std::move(entry).error();
  auto url = required_text(**entry, "url");
  if (!url) return std::move(url).error();
  auto signature = required_text(**entry, "signature");
  if (!signature) return std::move(signature).error();
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  return release;
}

}  // namespace vantor::updater
