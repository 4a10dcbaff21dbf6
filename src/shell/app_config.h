// The program's compiled-in configuration: its identity, its one window and the
// table of the page's files. Every value is a constant; it is built once at
// start-up and only read afterwards.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/page_assets.h"

namespace tavrek {

struct SemVer {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

// "MAJOR.MINOR.PATCH", decimal, no leading zeros, no pre-release or build part.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Tavrek";
  int width = 1100;  // content area, logical pixels
  int height = 760;
  int min_width = 880;
  int min_height = 600;
};

struct AppConfig {
  std::string_view product_name = "tavrek";
  std::string_view version_text = "0.2.0";
  SemVer version;
  std::string_view identifier = "com.quelvane.tavrek";
  std::string_view description = "Local-only photo cleanup: duplicates and blurry shots";
  WindowConfig window;
  std::span<const EmbeddedAsset> assets;
};

// Builds the configuration from its constants and the embedded page table.
std::expected<AppConfig, std::string> build_app_config();

}  // namespace tavrek
