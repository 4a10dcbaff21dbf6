// One-time set-up of the image libraries. Call `init_image_libraries()` once at
// program start (the application's run, the bench and the tests' main), before any
// worker thread analyses a photo: exiv2's XMP parser must be initialised on one
// thread, and HEIF containers are read by exiv2 only once BMFF support is on.
// A second call does nothing.
#pragma once

namespace tavrek {

void init_image_libraries();

}  // namespace tavrek
