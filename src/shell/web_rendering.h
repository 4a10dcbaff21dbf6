// How the web view paints, chosen once before any thread or web process exists.
#pragma once

namespace tavrek {

// Has the web process paint the page with the CPU while it still composites
// its layers on the GPU. Painted on the GPU, every photo a card has drawn is
// kept a second time as a texture beside its decoded pixels, and for a grid of
// full-size photos that doubles the web process's memory (on a machine without
// a GPU driver the textures live in its own memory: 1.9 GB against 0.9 GB for
// a library of 1,000 photos). A value the user has set in the environment is
// kept. Call before the first thread starts: it writes the environment.
void prefer_cpu_painting();

}  // namespace tavrek
