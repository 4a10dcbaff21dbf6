// One-time set-up of the image libraries: exiv2's XMP parser (which must be
// initialised on one thread before any other use), exiv2's reading of HEIF
// containers (without it HEIC files give no tags), exiv2's log silenced, libheif
// started. The EXIF and HEIF readers call this themselves before their first use,
// so no caller can forget it; a program may also call it once at start, before
// its worker threads, to take the cost there. Every later call only checks a flag.
#pragma once

namespace tavrek {

void init_image_libraries();

}  // namespace tavrek
