#include "cli/harvest_mode.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/bounded_text.h"
#include "cli/collage_output.h"
#include "cli/exit_status.h"
#include "cli/file_descriptor.h"
#include "cli/harvest_display.h"
#include "cli/harvest_report.h"
#include "cli/html_page.h"
#include "cli/layout_fit.h"
#include "cli/member_places.h"
#include "cli/message_words.h"
#include "cli/missing_face_words.h"
#include "cli/mosaic_output.h"
#include "cli/output_paths.h"
#include "cli/page_links.h"
#include "cli/picture_page.h"
#include "cli/progress.h"
#include "cli/side_outputs.h"
#include "cli/stop_signals.h"
#include "cli/styled_output.h"
#include "cli/styled_refusal_words.h"
#include "cli/translation.h"
#include "harvest/harvest.h"
#include "picture/style/styled_layout.h"
#include "web/code_page.h"
#include "web/url_coding.h"

namespace cli {
namespace {

// The worker's front end: the inputs, the display, and a descriptor that becomes readable when
// the run completes. Called on the harvest's threads, one call at a time.
class TerminalHost : public harvest::HarvestHost {
  public:
    TerminalHost(web::Text forumName, web::Text pageCountText, int perRow, int size,
                 picture::PictureFormat format, const StyleRequest& style,
                 const MosaicRequest& mosaic, std::string forumUtf8, HarvestDisplay& display,
                 int completedFd)
        : forumName_(std::move(forumName)),
          pageCountText_(std::move(pageCountText)),
          perRow_(perRow),
          size_(size),
          format_(format),
          style_(style),
          mosaic_(mosaic),
          forumUtf8_(std::move(forumUtf8)),
          display_(display),
          completedFd_(completedFd) {}

    web::Text ReadForumName() override { return forumName_; }
    web::Text ReadPageCountText() override { return pageCountText_; }
    void ShowStatus(const web::Text& status) override { display_.SetStatus(status); }
    void ShowProgress(Step step, std::int64_t done, std::int64_t total) override {
        display_.SetProgress(step, done, total);
    }
    void ShowRequestsOpen(int open) override { display_.SetRequestsOpen(open); }
    // Too many members for one picture: the run ends before any avatar is fetched.
    bool MembersFound(std::size_t count) override {
        if (mosaic_.given) {
            refusal_ = MosaicRefusal(mosaic_, count, format_);
        } else if (style_.styled) {
            refusal_ = StyledPictureRefusal(
                StyleWithTitle(style_, picture::DefaultTitle(forumUtf8_, count, Today())), count,
                format_);
        } else {
            refusal_ = HeightRefusal(count, perRow_, size_);
            if (refusal_.empty()) {
                refusal_ = FormatRefusal(format_, count, perRow_, size_);
            }
        }
        if (refusal_.empty()) {
            return true;
        }
        HarvestCompleted();  // wakes the front end, which finds the refusal
        return false;
    }
    void HarvestCompleted() override {
        const std::uint64_t one = 1;
        while (::write(completedFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Why the picture cannot be made; read once the worker has ended.
    const std::string& Refusal() const { return refusal_; }

  private:
    const web::Text forumName_;
    const web::Text pageCountText_;
    const int perRow_;
    const int size_;
    const picture::PictureFormat format_;
    const StyleRequest& style_;
    const MosaicRequest& mosaic_;
    const std::string forumUtf8_;
    std::string refusal_;
    HarvestDisplay& display_;
    const int completedFd_;
};

// Waits for the completion or Ctrl-C, drawing the progress meanwhile; true for the completion.
bool WaitForCompletion(int completedFd, HarvestDisplay& display) {
    pollfd fds[2] = {{StopSignalFd(), POLLIN, 0}, {completedFd, POLLIN, 0}};
    for (;;) {
        display.Draw();
        if (::poll(fds, 2, int(HarvestDisplay::kInterval.count())) < 0 && errno != EINTR) {
            return false;
        }
        if (ArrivedStopSignal() != 0) {
            return false;
        }
        if (fds[1].revents != 0) {
            return true;
        }
    }
}

// The cache the options ask for, or none; a cache that cannot be had is warned about.
std::unique_ptr<AvatarCache> OpenCache(const CacheSettings& settings, HarvestDisplay& display) {
    if (!settings.enabled) {
        return nullptr;
    }
    const std::filesystem::path folder =
        settings.folder.empty() ? DefaultCacheFolder() : std::filesystem::path(settings.folder);
    if (folder.empty()) {
        display.Note(std::string("mosaro-collage: ") +
                     _("no cache folder (neither XDG_CACHE_HOME nor HOME is set); going on "
                       "without a cache"));
        return nullptr;
    }
    return std::make_unique<AvatarCache>(folder, settings, [&display](const std::string& warning) {
        display.Note("mosaro-collage: " + warning);
    });
}

// The message for a run none of whose ranking pages could be read.
std::string Unreachable(const std::vector<harvest::PageFailure>& failures) {
    const harvest::PageFailure& first = failures.front();
    std::string why = FailureWords(first.failure);
    if (!first.failureReason.empty()) {
        why = Formatted(_("%s (%s)"), why.c_str(), ReasonWords(first.failureReason).c_str());
    }
    std::string message = Formatted(_("cannot read the forum: %s: %s"),
                                    PrintableText(first.address).c_str(), why.c_str());
    if (failures.size() == 2) {
        message += _(", and the other page as well");
    } else if (failures.size() > 2) {
        message += Formatted(_(", and the %zu other pages as well"), failures.size() - 1);
    }
    return message;
}

// The page of the picture: each face links to the member's home page on the forum, the page
// the panel links to.
std::string MemberPage(const std::vector<harvest::MemberRecord>& members,
                       const PicturePlaces& places, const std::string& title,
                       const HarvestModeArgs& args, PageTiles* tiles, bool& failed) {
    const std::string host = web::GbkToUtf8(harvest::ForumHost());
    std::vector<FaceLink> links;
    for (std::size_t i = 0; i < members.size(); ++i) {
        AddFaceLinks(links, places.members[i], i,
                     BoundedText(web::GbkToUtf8(web::UrlDecode(members[i].name)), kNameCharacters),
                     MemberHomeAddress(host, members[i].name));
    }
    const PagePicture picture{
        args.outputs.htmlPath,
        args.outputPath,
        places.width,
        places.height,
        title,
        picture::ForumWithBa(args.forumUtf8) + " · " + std::to_string(members.size()) + " 位会员",
        tiles,
        args.outputs.pageAddress};
    return PictureWithFacesPage(picture, links, failed);
}

}  // namespace

int RunHarvestMode(const HarvestModeArgs& args) {
    // The program's Text is GBK; what was typed came in the terminal's UTF-8.
    const web::Text forumName = web::Utf8ToGbk(args.forumUtf8);
    const web::Text pageCountText = web::Utf8ToGbk(args.pagesText);
    const web::Text perRowText = web::Utf8ToGbk(args.perRowText);
    const web::Text sizeText = web::Utf8ToGbk(args.sizeText);

    if (const int status = CheckOutputsBeforeRun(args.outputPath, args.saveRules, args.outputs,
                                                 true, _("nothing fetched"));
        status != kWritten) {
        return status;
    }

    const FileDescriptor completed(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (StopSignalFd() < 0 || completed.Get() < 0) {
        std::fprintf(stderr, "mosaro-collage: %s\n",
                     Formatted(_("cannot set up the harvest: %s"), std::strerror(errno)).c_str());
        return kNotWritten;
    }

    web::TextList avatarIds;
    std::vector<harvest::MemberRecord> members;
    {
        HarvestDisplay display(STDERR_FILENO, args.quiet);
        const std::unique_ptr<AvatarCache> cache = OpenCache(args.cache, display);
        TerminalHost host(forumName, pageCountText, web::TextToInt(perRowText),
                          web::TextToInt(sizeText), args.pictureSettings.format, args.style,
                          args.mosaic, args.forumUtf8, display, completed.Get());
        harvest::Harvest harvest(host);
        harvest::HarvestOptions options;
        options.jobs = args.jobs;
        options.retries = args.retries;
        options.store = cache.get();
        // Every avatar is drawn at the one face size: each is kept at no more than that.
        options.faceSize = args.style.styled ? args.style.style.faceSize : web::TextToInt(sizeText);
        // While the harvest runs a signal stops it cleanly; from then on it ends the process.
        SetGentleStop(true);
        harvest.Start(options);
        const bool finished = WaitForCompletion(completed.Get(), display);
        harvest.Stop();  // joins: the worker has ended either way
        display.Finish(finished);
        if (!host.Refusal().empty()) {
            std::fprintf(stderr, "mosaro-collage: %s\n",
                         Formatted(_("%s; nothing fetched"), host.Refusal().c_str()).c_str());
            return kUsageError;
        }
        if (!finished) {
            return ReportStop();
        }
        SetGentleStop(false);
        const std::vector<harvest::PageFailure> pageFailures = harvest.PageFailures();
        if (!pageFailures.empty() &&
            pageFailures.size() >= std::size_t(web::TextToInt(pageCountText))) {
            std::fprintf(
                stderr, "mosaro-collage: %s\n",
                Formatted(_("%s; nothing written"), Unreachable(pageFailures).c_str()).c_str());
            return kForumUnreachable;
        }
        for (const harvest::PageFailure& failure : pageFailures) {
            std::fprintf(stderr, "mosaro-collage: %s\n",
                         Formatted(_("cannot read %s: %s (%s); its members are missing"),
                                   PrintableText(failure.address).c_str(),
                                   FailureWords(failure.failure).c_str(),
                                   ReasonWords(failure.failureReason).c_str())
                             .c_str());
        }
        avatarIds = harvest.AvatarIdList();
        members = harvest.Members();
        // The process ends soon; the registry keeps the images for the drawing below.
    }

    if (ArrivedStopSignal() != 0) {
        return ReportStop();
    }

    Progress progress(stderr, args.quiet);
    int status = kWritten;
    PicturePlaces places;
    std::string title;
    // A page's tiles are cut from the picture as it is written.
    const std::unique_ptr<PageTiles> tiles =
        TilesForPage(args.outputs.htmlPath, args.outputPath, WorkerThreads(), progress);
    picture::PictureSettings settings = args.pictureSettings;
    settings.follower = tiles.get();
    if (args.mosaic.given) {
        MosaicFaces faces;
        faces.count = members.size();
        faces.acquire = [&members](std::size_t member) { return members[member].id; };
        status = WriteMosaic(args.mosaic, faces, args.outputPath, settings, args.saveRules,
                             progress, places);
        if (status == kUsageError) {
            return status;
        }
    } else if (args.style.styled) {
        std::vector<picture::StyledMember> styled;
        styled.reserve(members.size());
        for (const harvest::MemberRecord& member : members) {
            styled.push_back({web::GbkToUtf8(web::UrlDecode(member.name)), member.id});
        }
        const picture::CollageStyle style = StyleWithTitle(
            args.style, picture::DefaultTitle(args.forumUtf8, members.size(), Today()));
        picture::StyledRefusal refusal;
        const picture::StyledLayout layout = picture::LayOutStyled(style, styled, refusal);
        if (refusal) {
            std::fprintf(
                stderr, "mosaro-collage: %s\n",
                Formatted(_("%s; nothing written"), StyledRefusalWords(refusal).c_str()).c_str());
            return kUsageError;
        }
        status = WriteStyledCollage(layout, style, styled, args.outputPath, settings,
                                    args.saveRules, progress);
        places = StyledPlaces(layout, members.size(), style.names);
        // The page has room for the whole title, which the picture may have cut.
        title = style.title.value_or(std::string());
    } else {
        status = WriteCollage(avatarIds, perRowText, sizeText, args.outputPath, settings,
                              args.saveRules, progress);
        places = PlainPlaces(perRowText, sizeText, members.size());
    }
    // The report and the page come after the picture, so that a deadline passing while the
    // picture is written leaves no file new. A stop or the deadline from here on lets them be
    // finished for a moment, then names what is missing.
    //
    // A report or page that cannot be written does not undo the picture, but the run has failed
    // all the same. The report tells what became of the members even when the picture failed;
    // a page would show a picture that is not there.
    SideOutputs outputs = args.outputs;
    if (status != kWritten) {
        outputs.htmlPath.clear();
    }
    std::string report, page;
    for (std::size_t i = 0; i < members.size() && !outputs.reportPath.empty(); ++i) {
        report += ReportLine(members[i], places.members[i]);
    }
    bool tilesFailed = false;
    if (!outputs.htmlPath.empty()) {
        page = MemberPage(members, places,
                          title.empty() ? picture::ForumWithBa(args.forumUtf8) : title, args,
                          tiles.get(), tilesFailed);
    }
    const bool sideWritten = WriteSideOutputs(outputs, report, page) && !tilesFailed;
    if (!args.quiet) {
        std::fprintf(stderr, "mosaro-collage: %s\n",
                     SummaryLine(members, MissingFaceOf(args.style, args.mosaic)).c_str());
    }
    return status == kWritten && !sideWritten ? kNotWritten : status;
}

}  // namespace cli
