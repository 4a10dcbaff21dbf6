// What an asset-protocol URL asks for: which file, and in which form.
//
// The page names a file as "asset://localhost/" + encodeURIComponent(path),
// which never holds a "?" of its own, so a query is ours to give meaning to.
// "?card" asks for the card-size picture of the file; no query, or any other
// query, asks for the file itself, as it always has.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavrek {

inline constexpr std::string_view kAssetOrigin = "asset://localhost";

enum class AssetForm { file, card };

struct AssetRequest {
  std::string path;  // absolute, percent-decoded once
  AssetForm form = AssetForm::file;
};

enum class AssetUrlError {
  foreign,   // not a URL of the asset origin: 403
  bad_path,  // a malformed, relative or climbing path: 400
};

std::expected<AssetRequest, AssetUrlError> parse_asset_url(std::string_view url);

}  // namespace tavrek
