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

// For each photo, moved from the path text `originals[i]` (as the page asked
// for its cards) to `folder / names[i]`, and each window scale's card
// variant, links the card named after its original path to the name of its
// path now, both names formed from the metadata of the file now there. A copy to another disk changed that
// metadata, so its former cards are simply not found. A cache: a missing card
// or previews folder, a name already taken and any other failure pass silently.
void link_moved_cards(const AppFolders& folders, std::span<const std::string> originals,
                      const std::filesystem::path& folder, std::span<const std::string> names);

}  // namespace tavrek
