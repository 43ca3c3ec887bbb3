#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace picture {

// How a write ended. `reason` is the system's text for the failure, empty on success; `error`
// the errno behind it when there is one (a picture too large for its format: EOVERFLOW; a FIFO
// that nothing reads: ENXIO), else 0.
struct WriteResult {
    bool ok = false;
    std::string reason;
    int error = 0;
};

// Where a writer puts the file's bytes, in order.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes the pieces in order; gives 0 or the errno that stopped it (the writer then stops).
    virtual int Write(std::span<const std::span<const std::uint8_t>> pieces) = 0;
    int Write(std::span<const std::uint8_t> bytes) { return Write({&bytes, 1}); }
};

// How a save treats what is already at the path.
struct SaveRules {
    // Replace an existing read-only file instead of refusing it.
    bool replaceReadOnly = false;
    // A FIFO nobody reads yet: wait for a reader (a terminal program, which a signal still ends)
    // or fail at once (a window, which must not hang).
    bool waitForReader = true;
    // An open descriptor (the standard output) to write into where it stands instead of at the
    // path, which then only names it; nothing is renamed, removed or closed. -1: none.
    int descriptor = -1;
};

// The reason a save gives for an existing read-only file it refuses to replace.
inline constexpr std::string_view kReadOnlyReason = "it is read-only";

// Saves at `path` the bytes `write` puts into the sink it is given, so that no failure (empty
// path, missing folder, full disk, size limit, an encoder's error) leaves a half-written file
// under the name:
// - a new or existing regular file is written to a temporary file in the same folder, put on
//   disk and renamed over the name only once `write` succeeded; a failure leaves any earlier
//   file as it was and no temporary file behind. The name is replaced: other hard links to the
//   earlier file keep its bytes. Temporary files of the same name that an earlier process left
//   behind when it was killed outright (its process gone, no lock held on them) are removed;
// - a symbolic link is followed, and its final target (existing or not) saved that way in the
//   target's own folder; the link stays a link;
// - an existing read-only file is refused (kReadOnlyReason) unless `rules.replaceReadOnly`;
// - an existing device, FIFO or socket is written in place, as a shell's redirection would;
// - with `rules.descriptor`, the bytes go into that descriptor as they come.
WriteResult SaveStreamed(const std::string& path,
                         const std::function<WriteResult(ByteSink& sink)>& write,
                         const SaveRules& rules = {});

// Replaces `path` by the end of its chain of symbolic links, whether that exists or not, as a
// save follows them; gives 0 or the errno (ELOOP past the kernel's number of hops).
int FollowLinks(std::filesystem::path& path);

// SaveStreamed of the buffers in order.
WriteResult WriteFileBytes(const std::string& path,
                           std::span<const std::span<const std::uint8_t>> buffers,
                           const SaveRules& rules = {});

// For a process that must end at once (a signal): removes the temporary file of every save not
// yet renamed into place and makes sure none of them ever is. Tells what the process's saves
// had come to, so the caller can end with the right status and say which files are whole.
struct AbandonedSaves {
    // The paths (as the saves were given them) saved whole, in the order they were saved.
    std::vector<std::string> saved;
    // Writes in place (a pipe, a FIFO, a device, a descriptor) under way: what they had handed
    // out cannot be called back, so the reader is left with a cut-short file.
    struct InPlace {
        std::string path;
        bool begun = false;  // some of the bytes had been handed to the kernel
    };
    std::vector<InPlace> inPlace;
    bool writing = false;  // a save was under way and is now abandoned

    bool Saved(const std::string& path) const;
};
AbandonedSaves AbandonSaves();

// Whether a save of `path` (as given to it) has completed in this process.
bool WasSaved(const std::string& path);

}  // namespace picture
