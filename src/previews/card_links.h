// Card pictures that follow a photo into the trash. A card's name holds the
// photo's path, so without this the trash view would make every card of a
// moved photo again from the photo itself, which for camera photos costs a
// full decode each. A move within one disk keeps the file's time and length,
// so the card made for the old path is the card of the new one: it gets a
// second name there, and keeps the first for when the photo goes home.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "platform/app_folders.h"

namespace tavrek {

struct MovedPhoto {
  std::string original;      // the path text the photo had, as the page asked for its cards
  std::filesystem::path now;  // where the photo is
};

// For each photo and each window scale's card variant, links the card named
// after its original path to the name of its path now, both names formed
// from the metadata of the file now there. A copy to another disk changed that
// metadata, so its former cards are simply not found. A cache: a missing card
// or previews folder, a name already taken and any other failure pass silently.
void link_moved_cards(const AppFolders& folders, std::span<const MovedPhoto> moved);

}  // namespace tavrek
