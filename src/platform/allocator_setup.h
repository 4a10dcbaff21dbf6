// Process-wide settings of the C allocator, made once at start-up before any
// worker thread exists.
#pragma once

namespace tavrek {

// Blocks of 4 MiB and more are mapped on their own and given back to the
// system when freed. By default glibc raises that threshold to the largest
// block freed so far (up to 32 MiB), after which every worker's arena keeps
// the decoded pictures of the photos it has seen: a scan's memory then stays
// at the sum of the workers' high-water marks instead of what is in use.
void limit_allocator_retention();

}  // namespace tavrek
