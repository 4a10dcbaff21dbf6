// Answers to the asset protocol, without GTK: the file itself for the plain
// form, and for the card form the card-size picture (card_picture.h), made on
// a few threads of its own and kept in the previews folder.
//
// A card is found again under the preview name of the photo's path, length and
// modification time with the card box's own variant, so an unchanged photo's
// card is served from disk without a decode, and an edited photo gets a new
// one. It is written whole or not at all; when it cannot be written its bytes
// are served from memory. A photo without a card (small, translucent, of a kind
// without a decoder here, or one that fails to decode) is served as the plain
// form serves it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/unique_fd.h"
#include "previews/card_picture.h"
#include "shell/asset_scope.h"
#include "shell/lifo_workers.h"

namespace tavrek {

// One answer: a status, and for 200 a body read from `file` (from its start,
// `length` bytes) or held in `bytes`.
struct AssetReply {
  int status = 200;
  const char* reason = "OK";
  std::string content_type;
  UniqueFd file;
  std::uint64_t length = 0;
  std::vector<std::uint8_t> bytes;
};

// The file at `path` if the scope lets the page read it: 404 when it is missing,
// 403 when it lies outside the scope or is not a regular file, 500 when its
// size cannot be read.
AssetReply serve_asset_file(const AssetScope& scope, const std::string& path);

using AssetDone = std::move_only_function<void(AssetReply)>;

// The card form of `path` for `box`, on the calling thread: the scope's answers
// as above, then the card from the previews folder of `folders` or newly made,
// else the file itself. `done` gets the answer; a new card is written to the
// folder after that (its flush to disk holds up no picture), before the return.
void serve_card(const AssetScope& scope, const AppFolders& folders, const std::string& path, CardBox box,
                AssetDone& done);

class CardServer {
 public:
  using Done = AssetDone;

  // `scope` must outlive the server.
  CardServer(const AssetScope& scope, AppFolders folders, unsigned threads);

  // Serves the card form on a worker and hands the answer to `done` there. The
  // latest request is served first. A request still waiting when the server
  // goes is dropped unanswered.
  void submit(std::string path, CardBox box, Done done);

  // The worker count for this machine: half its cores, 2 to 4.
  static unsigned default_threads();

 private:
  const AssetScope& scope_;
  const AppFolders folders_;
  LifoWorkers workers_;  // last: stopped before the rest goes
};

}  // namespace tavrek
