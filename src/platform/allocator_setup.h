// Process-wide settings of the C allocator, made once at start-up before any
// worker thread exists.
#pragma once

#include <optional>
#include <string>

namespace tavrek {

// Blocks of 4 MiB and more are mapped on their own and given back to the
// system when freed. By default glibc raises that threshold to the largest
// block freed so far (up to 32 MiB), after which every worker's arena keeps
// the decoded pictures of the photos it has seen: a scan's memory then stays
// at the sum of the workers' high-water marks instead of what is in use.
void limit_allocator_retention();

// Where the kernel gives transparent huge pages only on request, the decoders'
// own buffers (libde265's pictures, libheif's planes, libjpeg's rows: tens of
// megabytes per photo, allocated and freed photo after photo) are faulted in
// 4 KiB at a time; asking for huge pages takes a third off a first scan of
// HEIC and large JPEG photos. glibc reads that setting from GLIBC_TUNABLES only
// as a process starts, so the program starts itself once more with it set,
// keeping its process id and arguments. The variable is then put back as it
// was, so programs started from here get the environment they were given.
// Call first thing in main; a failed restart carries on without huge pages.
void restart_with_huge_page_malloc(char** argv);

// The GLIBC_TUNABLES value for that restart, given the current one (null when
// unset); nothing when it already names the setting, since that was chosen.
std::optional<std::string> tunables_with_huge_pages(const char* current);

}  // namespace tavrek
