// How fast the member names come out of a ranking page, the way the harvest reads it
// (case-insensitive). The dense pages are the worst a forum can send: nothing but names, in a
// case that leaves the other case of the marker's first letter absent. The target: a 64 MiB
// dense page in under a second.
//   build/bin/page_scan_bench --benchmark_filter=Dense
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "web/extract.h"

namespace {

constexpr std::string_view kStartMarker = "username=\"";
constexpr std::string_view kEndMarker = "\"";

std::string Repeated(std::string_view piece, std::size_t bytes) {
    std::string page;
    page.reserve(bytes + piece.size());
    while (page.size() < bytes)
        page += piece;
    return page;
}

void ScanPage(benchmark::State& state, std::string_view piece) {
    const std::string page = Repeated(piece, static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t names = 0;
    for (auto _ : state) {
        web::TextList list;
        web::ExtractAll(page, kStartMarker, kEndMarker, &list);
        names = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["names"] = static_cast<double>(names);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// `username="a"` only: no capital U anywhere.
void BM_DenseLowerCasePage(benchmark::State& state) {
    ScanPage(state, "username=\"a\"");
}
// The same with a capital U after each name, so both cases of the first letter are present.
void BM_DenseMixedCasePage(benchmark::State& state) {
    ScanPage(state, "username=\"a\"U");
}
// A realistic page: the names in list items, with markup between them.
void BM_RankingPage(benchmark::State& state) {
    ScanPage(state,
             "<li class=\"rank\"><a href=\"/home?id=123\" target=\"_blank\" "
             "username=\"member_name\">member_name</a><span>Lv.9</span></li>\n");
}

// The search alone, without the list of names: every start marker of the dense page.
void BM_FindEveryMarkerOfDensePage(benchmark::State& state) {
    const std::string page =
        Repeated("username=\"a\"", static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t at = web::FindFromBoundary(page, kStartMarker, 0, false);
             at != std::string_view::npos;
             at = web::FindFromBoundary(page, kStartMarker, at + kStartMarker.size(), false)) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["markers"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

BENCHMARK(BM_FindEveryMarkerOfDensePage)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseLowerCasePage)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseMixedCasePage)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankingPage)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
