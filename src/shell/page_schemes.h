// The two URL schemes of the web view: "app" serves the page's embedded files,
// "asset" serves local files within the asset scope. A page file and a local
// file are answered at once on the main loop; a local file's bytes are read by
// the web view from the opened file, so a large photo does not hold up the
// window. The card form of a local file ("?card", asset_url.h) is made on the
// card server's threads and answered from the main loop when it is ready.
#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "shell/asset_scope.h"
#include "shell/card_server.h"
#include "shell/main_queue.h"
#include "shell/page_assets.h"

namespace tavrek {

struct PageSchemes {
  std::span<const EmbeddedAsset> assets;
  AssetScope* scope;
  CardServer* cards;
  MainQueue* queue;
};

// `schemes` must outlive the context.
void register_page_schemes(WebKitWebContext* context, PageSchemes* schemes);

}  // namespace tavrek
