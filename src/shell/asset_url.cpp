/*
 * Splits an asset URL into its decoded file path and its form. Other origins are refused as
 * foreign and bad paths as bad_path.
 */
#include "shell/asset_url.h"

#include "shell/asset_scope.h"
#include "shell/navigation_policy.h"

namespace tavrek {

std::expected<AssetRequest, AssetUrlError> parse_asset_url(std::string_view url) {
  auto url_path = url_path_of(url, kAssetOrigin);
  if (!url_path) return std::unexpected(AssetUrlError::foreign);
  auto path = asset_path_from_url_path(*url_path);
  if (!path) return std::unexpected(AssetUrlError::bad_path);
  AssetRequest request{std::move(*path), AssetForm::file};
  // rest is whatever follows the path inside url. "?card#x" still reads as card, but "?card=1"
  // does not.
  std::string_view rest = url.substr(url_path->data() + url_path->size() - url.data());
  if (rest.starts_with('?')) {
    std::string_view query = rest.substr(1, rest.find('#') == std::string_view::npos ? rest.npos : rest.find('#') - 1);
    if (query == "card") request.form = AssetForm::card;
  }
  return request;
}

}  // namespace tavrek
