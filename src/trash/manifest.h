// A trash batch's manifest.json: one entry per moved photo, in request order,
// written in the indented form, read back in object or array form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "trash/file_ops.h"

namespace tavrek {

struct ManifestEntry {
  std::string original;                // the path as the page sent it; where a put-back returns it
  std::string stored;                  // the file's name inside the batch folder
  std::optional<std::string> preview;  // the photo's preview JPEG when that is not the photo itself

  bool operator==(const ManifestEntry&) const = default;
};

inline constexpr const char* kManifestName = "manifest.json";

// The whole manifest text: "[]" for no entries, else the two-space indented form
// with line feeds and no final line break.
std::string serialize_manifest(const std::vector<ManifestEntry>& entries);
void serialize_manifest_entry(const ManifestEntry& e, std::string& out);

json::Result<ManifestEntry> visit_manifest_entry(json::Reader& r);
json::Result<std::vector<ManifestEntry>> parse_manifest(std::string_view text);

// The manifest of the batch folder `dir`: the system's error text when it cannot
// be read, the reader's when it is not a valid manifest.
std::expected<std::vector<ManifestEntry>, std::string> read_manifest(const std::filesystem::path& dir);

// Writes the manifest durably; never replaces an existing manifest.
FileResult write_manifest(const std::filesystem::path& dir, const std::vector<ManifestEntry>& entries);

// Puts `entries` in the place of the existing manifest in one step.
FileResult replace_manifest(const std::filesystem::path& dir, const std::vector<ManifestEntry>& entries);

}  // namespace tavrek
