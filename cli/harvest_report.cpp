/*
 * Turns the harvest's member records into what a run reports: one translated summary line that
 * counts members, drawn avatars and the missing ones by cause, and one JSON object per member.
 * FailureText gives the untranslated failure words that the JSON carries. FailureWords and
 * ReasonWords give the same failures in the messages' language for what the user reads. Each name
 * is decoded, converted from GBK to UTF-8 and cut to a bound before it reaches the JSON.
 */
#include "cli/harvest_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "cli/bounded_text.h"
#include "cli/json_text.h"
#include "cli/message_words.h"
#include "cli/missing_face_words.h"
#include "cli/translation.h"
#include "web/code_page.h"
#include "web/url_coding.h"

namespace cli {
namespace {

using harvest::AvatarOutcome;

// Gives the fixed English outcome names for the JSON's "outcome" field. A TooLarge outcome splits
// into two names, chosen by budgetHeld.
std::string_view OutcomeName(const harvest::MemberRecord& member) {
    switch (member.outcome) {
        case AvatarOutcome::Drawn:
            return "drawn";
        case AvatarOutcome::NoAvatar:
            return "no_avatar";
        case AvatarOutcome::DownloadFailed:
            return "download_failed";
        case AvatarOutcome::NotAPicture:
            return "not_a_picture";
        case AvatarOutcome::TooLarge:
            // Refused for the memory other avatars held, not for its own size.
            return member.budgetHeld ? "budget_full" : "too_large";
    }
    // Reached only when the outcome holds a value that none of the cases names; the report then
    // gets an empty name.
    return "";
}

}  // namespace

// N_ marks these words for translation without translating them, so the report keeps them in
// English and FailureWords looks them up later.
std::string_view FailureText(harvest::RequestFailure failure) {
    using harvest::RequestFailure;
    switch (failure) {
        case RequestFailure::None:
            return "";
        case RequestFailure::CannotConnect:
            return N_("cannot connect");
        case RequestFailure::ConnectionLost:
            return N_("connection lost");
        case RequestFailure::TimedOut:
            return N_("timed out");
        case RequestFailure::ServerError:
            return N_("server error");
        case RequestFailure::Refused:
            return N_("refused");
        case RequestFailure::TooLarge:
            return N_("too large");
    }
    return "";
}

std::string FailureWords(harvest::RequestFailure failure) {
    const std::string_view text = FailureText(failure);
    // None gives an empty text, which is returned as it is instead of being looked up. data() is
    // passed as a C string, which works because every case returns a string literal.
    return text.empty() ? std::string() : ::gettext(text.data());
}

std::string ReasonWords(const std::string& reason) {
    // The harvest words these two with a number in them; the rest are fixed sentences or the
    // transfer library's own.
    constexpr std::string_view kAnswered = "the server answered ",
                               kRedirected = "redirected more than ";
    const std::string_view text(reason);
    // Takes the status after the fixed prefix, so "the server answered 503" puts "503" into the
    // translated sentence.
    if (text.starts_with(kAnswered)) {
        return Formatted(_("the server answered %s"),
                         std::string(text.substr(kAnswered.size())).c_str());
    }
    if (text.starts_with(kRedirected) && text.ends_with(" times")) {
        // Six is the length of " times", so "redirected more than 10 times" leaves the count "10".
        const std::string_view count =
            text.substr(kRedirected.size(), text.size() - kRedirected.size() - 6);
        return Formatted(_("redirected more than %s times"), std::string(count).c_str());
    }
    // Any other reason goes to LibraryWords whole.
    return LibraryWords(reason);
}

std::string SummaryLine(const std::vector<harvest::MemberRecord>& members,
                        picture::MissingFace missing) {
    // stale counts the drawn avatars that came from the cache although their request recorded a
    // failure.
    std::size_t drawn = 0, fromCache = 0, stale = 0, budgetFull = 0;
    // Indexed by the outcome's integer value. A TooLarge member held back by the budget is counted
    // in budgetFull instead.
    std::size_t missingBy[5] = {};
    for (const harvest::MemberRecord& member : members) {
        if (member.outcome == AvatarOutcome::Drawn) {
            ++drawn;
            fromCache += member.fromCache ? 1 : 0;
            stale += member.fromCache && member.failure != harvest::RequestFailure::None ? 1 : 0;
        } else if (member.outcome == AvatarOutcome::TooLarge && member.budgetHeld) {
            ++budgetFull;
        } else {
            ++missingBy[int(member.outcome)];
        }
    }
    const std::size_t all = members.size();
    // ngettext picks the singular or plural by the count. The stale clause appears only when stale
    // is above zero.
    std::string line =
        Formatted(ngettext("%zu member, ", "%zu members, ", all), all) +
        (stale > 0 ? Formatted(ngettext("%zu avatar drawn (%zu from the cache, %zu of them stale)",
                                        "%zu avatars drawn (%zu from the cache, %zu of them stale)",
                                        drawn),
                               drawn, fromCache, stale)
                   : Formatted(ngettext("%zu avatar drawn (%zu from the cache)",
                                        "%zu avatars drawn (%zu from the cache)", drawn),
                               drawn, fromCache));
    // The order of these pairs is the order of the causes in the line. Their words are translated
    // only when a count is written.
    const std::pair<std::size_t, const char*> causes[] = {
        {missingBy[int(AvatarOutcome::NoAvatar)], N_("%zu no avatar on the panel")},
        {missingBy[int(AvatarOutcome::DownloadFailed)], N_("%zu download failed")},
        {missingBy[int(AvatarOutcome::NotAPicture)], N_("%zu not a picture")},
        {missingBy[int(AvatarOutcome::TooLarge)], N_("%zu refused as too large")},
        {budgetFull, N_("%zu refused as other avatars held the image budget")},
    };
    // The first cause written gets "; missing: " and each later one ", ". For example, 2 without
    // avatars and 1 too large give "; missing: 2 no avatar on the panel, 1 refused as too large".
    const char* separator = _("; missing: ");
    for (const auto& [count, words] : causes) {
        if (count > 0) {
            line += separator + Formatted(::gettext(words), count);
            separator = _(", ");
        }
    }
    // The words on what stands in for missing faces are added only when at least one member was
    // not drawn.
    if (drawn < members.size()) {
        line += InPlaceOfMissingFaces(missing);
    }
    return line;
}

std::string ReportLine(const harvest::MemberRecord& member, const MemberPlace& place) {
    // A hostile forum's names can be megabytes long; the report keeps as much of them as the
    // page does and says when it cut one.
    bool nameCut = false, forumNameCut = false;
    // The shown name is URL-decoded before the GBK conversion. The forum name keeps the raw form,
    // escapes included. It gets three times the bound, the room a name needs when each byte is
    // written as a three-character escape such as %E4.
    const std::string name =
        BoundedText(web::GbkToUtf8(web::UrlDecode(member.name)), kNameCharacters, &nameCut);
    const std::string forumName =
        BoundedText(web::GbkToUtf8(member.name), 3 * kNameCharacters, &forumNameCut);
    // "name_cut" is present only when either name was cut. Otherwise the field is absent, not
    // false.
    std::string line = "{\"name\":" + JsonString(name) +
                       ",\"forum_name\":" + JsonString(forumName) +
                       (nameCut || forumNameCut ? ",\"name_cut\":true" : "") +
                       ",\"avatar\":" + JsonString(web::GbkToUtf8(member.avatarAddress)) +
                       ",\"outcome\":" + JsonString(OutcomeName(member)) +
                       ",\"from_cache\":" + (member.fromCache ? "true" : "false") +
                       ",\"http_status\":" + std::to_string(member.httpStatus) +
                       ",\"bytes\":" + std::to_string(member.bytes) + "," + PlaceJson(place);
    // The failure fields appear whenever a request failed, which includes a stale avatar that was
    // still drawn from the cache.
    if (member.failure != harvest::RequestFailure::None) {
        line += ",\"failure\":" + JsonString(FailureText(member.failure)) +
                ",\"failed_address\":" + JsonString(web::GbkToUtf8(member.failedAddress)) +
                ",\"reason\":" + JsonString(member.failureReason);
    }
    // The newline ends each record, so the report holds one object per line.
    return line + "}\n";
}

}  // namespace cli
