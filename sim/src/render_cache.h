// The last few rendered sides, so that a feeder of repeated sheets renders
// each distinct side once: end-to-end runs then measure the driver, not the
// simulator's drawing and encoding.
#pragma once

#include <cstdint>

#include "dravosim/scenario.h"
#include "dravosim/window_descriptor.h"
#include "page_render.h"

namespace dravosim {

// The side `source` drawn at `dpi` and rendered for the window, as
// RenderSide gives it (turned by half a turn first when `half_turn`); from
// the cache when an equal request was rendered. A side without an image
// whose sheet has one on its other side (`other_side`) is blank paper of
// that side's size: one sheet, one size.
RenderedSide RenderSideCached(const SideSource& source, int dpi, const Window& window, uint8_t background,
                              bool jpeg, bool crop_to_paper, int margin_lines, bool half_turn,
                              const std::optional<BackingShadow>& white_backing = std::nullopt,
                              double skew_deg = 0.0, const SideSource* other_side = nullptr);

// Forgets every rendered side (the page generator changed).
void ClearRenderCache();

// With DRAVO_SIM_TIMING naming a file, appends a line "<kind> <ms> <cpu ms>"
// to it: each side's preparation ("render" or "cached": wall time, then the
// CPU time of the thread that prepared it), so that a timing harness can take
// the simulator's own time out of a scan's (on a loaded machine the wall
// time is far longer than the CPU time), and each wait of a paced feeder for
// the host ("feeder_idle": the time from the last sheet's passing to the
// next sheet's request, CPU time 0).
void NoteTiming(const char* kind, double ms, double cpu_ms);

}  // namespace dravosim
