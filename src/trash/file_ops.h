// The file primitives of the trash: moves that never replace a file, durable
// writes of small files, and removal that never leaves the folder it was given.
// Errors are the system's own texts.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavrek {

using FileResult = std::expected<void, std::string>;

// The system's text for an errno value, such as "No such file or directory".
std::string errno_text(int error);

// Moves `from` to `to`, never replacing an existing `to` ("File exists" then).
// A rename when both lie on one file system (where it has neither a rename that
// refuses to replace nor links, a rename once `to` is seen to be absent).
// Otherwise a copy into a temporary name beside `to` (bytes, owner and group
// where this process may, mode, times and extended attributes kept, synced), put
// in place without replacing, and only then the removal of `from`. An attribute
// that cannot be carried over fails the move, unless the target cannot hold such
// attributes at all (exFAT holds no mode, owner or extended attributes). The
// rename's own error is not reported: a failed copy reports the copy's error, a
// failed removal the removal's (the file then exists at both paths).
FileResult move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes from `dir` the temporary copies of moves whose writer is gone (killed
// mid-copy, on this machine or another sharing the folder): names of the very
// form a move gives its copy, whose lock no one holds. Anything else stays.
void remove_stale_move_copies(const std::filesystem::path& dir);

// Whether `a` and `b` are regular files (links not followed) of one length and
// the same bytes: one file under two names, or a copy beside its original. The
// bytes are read only when both are regular files of the same length.
bool same_file_content(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes `bytes` as `dir`/`name` through a synced temporary file, moved into place
// without replacing an existing file, then syncs the folder.
FileResult write_file_durably(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

// The same, taking the place of an existing file in one step: a reader sees the
// old content or the new, whatever happens in between.
FileResult replace_file_durably(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

// Removes the batch folder `dir`/`name` (a raw folder name): the entries in
// `listed`, in that order (plain names only; files and links, never a folder),
// the leftovers of our own interrupted copies and writes, then `manifest`, then
// the folder. Anything else in it stays, and so does the folder ("Directory not
// empty"). A link standing in the folder's place is removed itself; a missing
// folder is an error, a missing listed entry is not.
FileResult remove_batch_folder(const std::filesystem::path& dir, const std::string& name,
                               std::span<const std::string> listed, const std::string& manifest);

// Removes from the trash folder `dir` each folder named as a batch id (decimal
// digits) that holds no `manifest` and nothing but the leftovers of our own
// interrupted copies and writes, or nothing at all: what a move cut short at
// its start leaves. Such a folder never held a photo (a move puts its manifest
// in place before the first photo goes in). A folder holding anything else,
// and a link, stay. Failures are passed over.
void remove_unfinished_batch_folders(const std::filesystem::path& dir, const std::string& manifest);

// A single folder entry name: not empty, not "." or "..", no slash. Names read
// from a manifest must be this, so that a batch only ever reaches inside itself.
bool is_plain_name(const std::string& n);

}  // namespace tavrek
