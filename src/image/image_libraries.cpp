#include "image/image_libraries.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <malloc.h>

#include <mutex>

namespace tavrek {

void init_image_libraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Pixel buffers of many megabytes come and go on every worker. glibc raises
    // its mmap threshold each time such a block is freed, after which the next
    // ones are carved from the heaps and stay resident when freed; with eight
    // workers that doubled the scan's peak memory. A fixed threshold hands every
    // block of 4 MiB or more back to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    // The program keeps no log: a damaged file's warnings stay unseen.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::enableBMFF(true);
    heif_init(nullptr);
  });
}

}  // namespace tavrek
