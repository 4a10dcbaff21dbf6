#include "image/image_libraries.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <mutex>

namespace tavrek {

void init_image_libraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The program keeps no log: a damaged file's warnings stay unseen.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::enableBMFF(true);
    heif_init(nullptr);
  });
}

}  // namespace tavrek
