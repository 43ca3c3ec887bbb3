/*
 * Draws a list of image calls on a canvas split into horizontal bands of rows, one band per
 * thread, each thread doing every call in order but only within its own rows. Progress goes to
 * `drawn` in batches, each call counted by exactly one band. The calling thread draws the first
 * band, plus any bands no thread could be started for. The jthreads join when `workers` is
 * destroyed, so the function returns only after every band is drawn.
 */
#include "picture/grid/banded_drawing.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace picture {
namespace {

// Each call is counted by the band that holds its first visible row, or by the first band
// when none of it shows.
void DrawBand(Canvas& canvas, std::span<const DrawCall> calls, int firstRow, int endRow,
              const std::function<void(std::int64_t)>& drawn) {
    // Batches keep `drawn` from being called for every single call.
    constexpr std::int64_t kReportEvery = 16;
    std::int64_t unreported = 0;
    for (const DrawCall& call : calls) {
        canvas.DrawImageInRows(call.id, call.x, call.y, call.width, call.height, firstRow, endRow);
        const std::int64_t top = std::max<std::int64_t>(call.y, 0);
        const bool visible = call.width > 0 && call.height > 0 && top < canvas.Height() &&
                             std::int64_t(call.y) + call.height > 0;
        // A call at y = -5 with height 10 has top 0 and is counted by the band starting at row 0;
        // an invisible call is counted only by that band too, so no call is counted twice.
        if (visible ? (top >= firstRow && top < endRow) : firstRow == 0) {
            ++unreported;
        }
        if (unreported == kReportEvery) {
            drawn(unreported);
            unreported = 0;
        }
    }
    if (unreported > 0) {
        drawn(unreported);
    }
}

}  // namespace

void DrawImagesInBands(Canvas& canvas, std::span<const DrawCall> calls, int threads,
                       const std::function<void(std::int64_t)>& drawn) {
    const int height = canvas.Height();
    // No more threads than rows, so every band has at least one row.
    threads = std::clamp(threads, 1, height);
    if (threads == 1) {
        DrawBand(canvas, calls, 0, height, drawn);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(std::size_t(threads) - 1);
    int band = 1;
    try {
        for (; band < threads; ++band) {
            // With height 10 and 3 threads the bands are rows 0-3, 3-6 and 6-10; the 64-bit
            // product keeps height times band from overflowing.
            const int firstRow = int(std::int64_t(height) * band / threads);
            const int endRow = int(std::int64_t(height) * (band + 1) / threads);
            workers.emplace_back([&canvas, calls, firstRow, endRow, &drawn] {
                DrawBand(canvas, calls, firstRow, endRow, drawn);
            });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: this one draws the bands left over as well.
    }
    // Band 0 is drawn here while the started threads draw theirs.
    DrawBand(canvas, calls, 0, height / threads, drawn);
    if (band < threads) {
        // If starting a thread threw at band k, bands k onward are drawn here as one range, from
        // row height * k / threads to the end.
        DrawBand(canvas, calls, int(std::int64_t(height) * band / threads), height, drawn);
    }
}

}  // namespace picture
