#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/text.h"

namespace harvest {

// Where a harvest may find avatars it has downloaded before. Implemented by the headless front
// end's disk cache; every method may be called from several worker threads at once.
class AvatarStore {
  public:
    virtual ~AvatarStore() = default;

    struct Entry {
        web::Bytes bytes;
        std::string etag;          // the server's ETag, empty when it gave none
        std::string lastModified;  // the server's Last-Modified, empty when it gave none
        bool fresh = false;        // young enough to use without asking the server
    };
    // The entry kept for `address`, or none (never stored, damaged, or a refresh was asked for).
    virtual std::optional<Entry> Find(std::string_view address) = 0;
    // Keeps a downloaded avatar, whole or not at all.
    virtual void Store(std::string_view address, const web::Bytes& bytes, std::string_view etag,
                       std::string_view lastModified) = 0;
    // The server answered 304: the kept entry counts as fresh again.
    virtual void Renew(std::string_view address) = 0;
    // The server answered that the avatar is gone: the kept entry is dropped.
    virtual void Forget(std::string_view address) = 0;
};

}  // namespace harvest
