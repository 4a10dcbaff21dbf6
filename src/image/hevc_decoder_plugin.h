// An HEVC decoder for libheif that runs libde265 with worker threads.
//
// libheif's own libde265 plugin decodes on a single worker thread, so one
// full-size HEIC photo takes seconds on one core even where its stream is cut
// into rows or tiles that decode in parallel. This plugin hands libde265 the
// same NAL units and gives it `threads` workers; the planes it returns are
// those of libheif's plugin, and libheif does the rest (crop, transforms,
// colour conversion) as before.
#pragma once

struct heif_decoder_plugin;

namespace tavrek {

// The plugin for up to `threads` decoding threads, rounded down to 1, 2, 4 or 8,
// or none (0 and below: each picture is decoded on the thread that asks, as
// the tiles of a grid image are, each on a thread of libheif's); to be
// registered on a context with heif_register_decoder.
const heif_decoder_plugin* threaded_hevc_plugin(int threads);

}  // namespace tavrek
