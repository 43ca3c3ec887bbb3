/*
 * Checks the run's output files before any work and writes the report and page after it.
 * CheckOutputsBeforeRun first compares every pair of the picture, report and page for being one
 * file, then tests each path for writability, returning kUsageError, kNotWritten or kWritten.
 * WriteSideOutputs writes the report and page through WriteWholeFile, saying on stderr what failed
 * and going on with the rest.
 */
#include "cli/side_outputs.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

#include "cli/exit_status.h"
#include "cli/message_words.h"
#include "cli/output_paths.h"
#include "cli/translation.h"

namespace cli {

int CheckOutputsBeforeRun(const std::string& outputPath, const picture::SaveRules& saveRules,
                          const SideOutputs& outputs, bool checkPicture,
                          std::string_view nothingDone) {
    // A table of the three outputs lets the pair test and the writability test loop over them
    // alike.
    struct Output {
        const char* option;
        const std::string* path;
        const picture::SaveRules* rules;
    };
    const Output all[] = {{"--output", &outputPath, &saveRules},
                          {"--report", &outputs.reportPath, &outputs.reportRules},
                          {"--html", &outputs.htmlPath, &outputs.htmlRules}};
    // One would replace the other.
    for (std::size_t a = 0; a < std::size(all); ++a) {
        for (std::size_t b = a + 1; b < std::size(all); ++b) {
            if (!all[a].path->empty() && !all[b].path->empty() &&
                SameFile(*all[a].path, all[a].rules->descriptor, *all[b].path,
                         all[b].rules->descriptor)) {
                std::fprintf(
                    stderr, "mosaro-collage: %s\n",
                    Formatted(_("%s %s and %s %s are the same file (see --help)"), all[b].option,
                              all[b].path->c_str(), all[a].option, all[a].path->c_str())
                        .c_str());
                return kUsageError;
            }
        }
    }
    // A file that cannot be written is better known before the work than after it.
    for (std::size_t i = checkPicture ? 0 : 1; i < std::size(all); ++i) {
        const Output& output = all[i];
        // An output given as an open descriptor (the standard output for "--report -") has no path
        // to test, so it is skipped.
        if (output.path->empty() || output.rules->descriptor >= 0) {
            continue;
        }
        if (const std::string reason = WhyNotWritable(*output.path, output.rules->replaceReadOnly);
            !reason.empty()) {
            std::fprintf(stderr, "mosaro-collage: %s\n",
                         Formatted(_("cannot write %s: %s; %s"), output.path->c_str(),
                                   reason.c_str(), std::string(nothingDone).c_str())
                             .c_str());
            return kNotWritten;
        }
    }
    return kWritten;
}

bool WriteWholeFile(const std::string& path, const picture::SaveRules& rules, std::string_view text,
                    std::string& reason) {
    // The text is viewed as bytes without copying, then passed as a span of one piece.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const picture::WriteResult result = picture::WriteFileBytes(path, std::span(&bytes, 1), rules);
    reason = result.reason;
    return result.ok;
}

bool WriteSideOutputs(const SideOutputs& outputs, std::string_view reportText,
                      std::string_view pageText) {
    bool written = true;
    // Messages are only marked with N_ here and translated through gettext when printed.
    const std::pair<const char*, std::pair<const std::string*, const picture::SaveRules*>> files[] =
        {{N_("cannot write the report %s: %s"), {&outputs.reportPath, &outputs.reportRules}},
         {N_("cannot write the page %s: %s"), {&outputs.htmlPath, &outputs.htmlRules}}};
    // The texts line up with `files` by index: report first, then page.
    const std::string_view texts[] = {reportText, pageText};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const auto& [what, file] = files[i];
        if (file.first->empty()) {
            continue;
        }
        std::string reason;
        // A failure does not stop the loop, so the page is still tried after the report fails.
        if (!WriteWholeFile(*file.first, *file.second, texts[i], reason)) {
            std::fprintf(
                stderr, "mosaro-collage: %s\n",
                Formatted(::gettext(what), file.first->c_str(), LibraryWords(reason).c_str())
                    .c_str());
            written = false;
        }
    }
    return written;
}

}  // namespace cli
