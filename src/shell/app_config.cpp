/*
 * Parses the compiled-in version text into numbers and builds the configuration. build_app_config
 * starts from AppConfig's defaults, parses version_text with parse_semver, and attaches the
 * embedded page table.
 */
#include "shell/app_config.h"

#include <charconv>

namespace tavrek {

namespace {

std::expected<unsigned, std::string> read_part(std::string_view text, std::string_view whole) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A part is refused when it is empty, not all digits or too large for unsigned. A leading zero
  // also refuses it: "07" fails, "0" passes.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || (text.size() > 1 && text[0] == '0'))
    return std::unexpected("invalid version \"" + std::string(whole) + "\"");
  return v;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  std::size_t a = text.find('.');
  std::size_t b = a == std::string_view::npos ? a : text.find('.', a + 1);
  if (b == std::string_view::npos) return std::unexpected("invalid version \"" + std::string(text) + "\"");
  auto major = read_part(text.substr(0, a), text);
  auto minor = read_part(text.substr(a + 1, b - a - 1), text);
  auto patch = read_part(text.substr(b + 1), text);
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  return SemVer{*major, *minor, *patch};
}

std::expected<AppConfig, std::string> build_app_config() {
  AppConfig config;
  auto version = parse_semver(config.version_text);
  if (!version) return std::unexpected(version.error());
  config.version = *version;
  config.assets = embedded_page_assets();
  return config;
}

}  // namespace tavrek
