#pragma once

#include <string>

namespace cli {

// Why the file at `path` cannot be written, judged before any work is done, as the save would
// judge it once links are followed: its folder is missing, is no folder or may not be written,
// the path is a folder, or the file is read-only and `replaceReadOnly` is false. Empty when it
// looks writable (a device, FIFO or socket always does).
std::string WhyNotWritable(const std::string& path, bool replaceReadOnly);

// Whether writing under `a` and under `b` would write the same file: one path once links are
// followed, or one file under two names. A descriptor >= 0 stands for its path (the standard
// output for "-").
bool SameFile(const std::string& a, int aDescriptor, const std::string& b, int bDescriptor);

}  // namespace cli
